#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pellox {

// A screen whose content is still to come: its title and one quiet line.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // Reads the "oledMode" setting; asked each time the colours are applied.
    using OledModeReader = std::function<bool()>;

    PlaceholderScreen(const QString& title, OledModeReader oledMode, QWidget* parent = nullptr);

    void applyColors();
    // A presented screen gets a button that closes it.
    void setClosable(bool closable);

protected:
    bool event(QEvent* event) override;

private:
    OledModeReader m_oledMode;
    QLabel* m_title;
    QLabel* m_text;
    QWidget* m_closeButton = nullptr;
};

}  // namespace pellox
