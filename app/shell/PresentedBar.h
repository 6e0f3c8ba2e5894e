#pragma once

#include <QWidget>

#include "app/shell/Theme.h"

class QLabel;
class QPushButton;

namespace pellox {

// The bar over a presented screen: its title in the middle and "Close" on the right, which
// closes `screen`.
class PresentedBar : public QWidget {
public:
    PresentedBar(const QString& title, QWidget* screen);

    QLabel* title() const { return m_title; }
    QPushButton* closeButton() const { return m_close; }

    // The card colour behind, the title in the primary text colour, Close in the system blue.
    void applyColours(Appearance appearance);

private:
    QLabel* m_title;
    QPushButton* m_close;
};

}  // namespace pellox
