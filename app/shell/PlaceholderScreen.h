#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace pellox {

class pelloxServerController;

// A screen whose content is still to come: its title and one quiet line.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, pelloxServerController& service,
                      QWidget* parent = nullptr);

    void applyColours();
    // A presented screen gets a button that closes it.
    void setClosable(bool closable);

protected:
    bool event(QEvent* event) override;

private:
    pelloxServerController& m_service;
    QLabel* m_title;
    QLabel* m_text;
    QWidget* m_closeButton = nullptr;
};

}  // namespace pellox
