#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/shell/Theme.h"

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class QToolButton;

namespace pellox {

class pelloxServerController;

// The tab shell: the screens above, the tab bar (`tabView`) below. It styles the bar: selected
// items in the accent colour, the bar in the card colour, restyled when the appearance changes.
// Screens presented over the tabs (segues) cover the whole window until they close.
class tabViewController : public QWidget {
    Q_OBJECT
public:
    explicit tabViewController(QWidget* parent = nullptr);

    // Adds a screen with its tab title and symbol, in order.
    void addTab(QWidget* screen, const QString& title, const QString& symbol);
    // Adds a tab whose screen `build` makes the first time the tab is shown or its screen asked
    // for (screen()), so that a window opens without building what it does not show. The tab's
    // button is there from the start. The first tab shows at once: it is built now.
    void addTab(std::function<QWidget*()> build, const QString& title, const QString& symbol);
    int count() const;
    // The screen of tab `index`, built now when it was not yet; nullptr outside the tabs.
    QWidget* screen(int index);
    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget* tabView() const { return m_tabView; }
    QColor tabBarColor() const { return m_barColor; }
    // Paints the bar in `color` from now on, whatever the theme says.
    void setBarTintColor(const QColor& color);

    // Shows `screen` over the tabs and any screen presented before; it is deleted when it closes,
    // uncovering the one below.
    void present(QWidget* screen);
    // Whether a presented screen is showing.
    bool presenting() const;

protected:
    // The desktop's palette changed: colours are applied again when the appearance did.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addButton(int index, const QString& title, const QString& symbol);
    void styleTabBar();
    void styleButton(QAbstractButton* button, const QColor& selected, const QColor& idle);

    QStackedWidget* m_root;
    QWidget* m_shell;
    QStackedWidget* m_pages;
    QWidget* m_tabView;
    QButtonGroup* m_buttons;
    std::vector<QString> m_symbols;
    // Per tab, what builds its screen while an empty page stands in for it; empty once built.
    std::vector<std::function<QWidget*()>> m_builds;
    Appearance m_appearance;
    QColor m_barColor;
    std::optional<QColor> m_barTint;
};

}  // namespace pellox
