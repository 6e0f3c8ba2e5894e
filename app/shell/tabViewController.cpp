/*
 * Builds the tab shell as nested stacks: the outer stack holds the shell at index 0 and any
 * presented screens above it, and the shell holds the page stack over a self-painted tab bar. Tabs
 * are added in order, and each button's group id equals its page index, which also indexes the
 * symbol list and the list of deferred builders. Pages given as builders sit as empty placeholders
 * until screen() swaps in the built widget, which setCurrentIndex() always calls before switching.
 * Styling reads the current page to choose each button's tint, so it runs again after every
 * switch, on a changed appearance and on a new bar tint.
 */
#include "app/shell/tabViewController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/Symbols.h"

namespace pellox {

namespace {

// The bar paints its own colour and a hairline on top, like a toolbar at a window's foot.
class TabBarView : public QWidget {
public:
    using QWidget::QWidget;
    // Set by styleTabBar() before each repaint of the bar.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), color);
        // The hairline follows the bar's own lightness rather than the theme, so a custom tint
        // below 128 lightness still gets the dark separator.
        const bool dark = color.lightness() < 128;
        painter.fillRect(QRect(0, 0, width(), 1),
                         Theme::separatorColor(dark ? Appearance::Dark : Appearance::Light));
    }
};

// Used both as the buttons' icon size and as the pixel size the symbols are rendered at, so icons
// are not rescaled.
constexpr int IconSize = 24;

}  // namespace

tabViewController::tabViewController(QWidget* parent)
    : QWidget(parent),
      m_root(new QStackedWidget),
      m_shell(new QWidget),
      m_pages(new QStackedWidget),
      m_tabView(new TabBarView),
      m_buttons(new QButtonGroup(this)),
      m_appearance(Theme::appearance()) {
    auto* bar = new QHBoxLayout(m_tabView);
    bar->setContentsMargins(8, 6, 8, 8);
    bar->setSpacing(0);
    // Only one tab button can be checked; checking another unchecks the previous one.
    m_buttons->setExclusive(true);

    auto* shellLayout = new QVBoxLayout(m_shell);
    shellLayout->setContentsMargins(0, 0, 0, 0);
    shellLayout->setSpacing(0);
    // The stretch gives every spare pixel of height to the pages, leaving the bar its preferred
    // height at the bottom.
    shellLayout->addWidget(m_pages, 1);
    shellLayout->addWidget(m_tabView);

    m_root->addWidget(m_shell);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_root);

    // The id delivered is the one given in addButton(), which is the page index.
    connect(m_buttons, &QButtonGroup::idClicked, this,
            [this](int index) { setCurrentIndex(index); });
    styleTabBar();
}

void tabViewController::addTab(QWidget* screen, const QString& title, const QString& symbol) {
    const int index = m_pages->addWidget(screen);
    // An empty builder keeps m_builds the same length as the page stack, so an eager tab reads as
    // already built.
    m_builds.emplace_back();
    addButton(index, title, symbol);
}

void tabViewController::addTab(std::function<QWidget*()> build, const QString& title,
                               const QString& symbol) {
    // The stack's first page becomes its current one, so a placeholder there would be on screen;
    // the first tab is therefore built at once.
    if (m_pages->count() == 0) {
        addTab(build(), title, symbol);
        return;
    }
    // An empty widget holds the index until the builder runs.
    const int index = m_pages->addWidget(new QWidget);
    m_builds.push_back(std::move(build));
    addButton(index, title, symbol);
}

QWidget* tabViewController::screen(int index) {
    if (index < 0 || index >= m_pages->count()) return nullptr;
    if (m_builds[size_t(index)]) {
        // Taken first: building may ask for the screen again.
        const std::function<QWidget*()> build = std::move(m_builds[size_t(index)]);
        // Cleared explicitly because a moved-from std::function is only valid, not guaranteed
        // empty; a reentrant call must see it as built.
        m_builds[size_t(index)] = nullptr;
        QWidget* placeholder = m_pages->widget(index);
        QWidget* built = build();
        // The empty page is never the current one (the first tab is built at once, and a tab is
        // built before it is switched to), so the switch below moves nothing that shows.
        m_pages->insertWidget(index, built);
        // After insertion the placeholder sits at index + 1; it is taken out and deleted, leaving
        // the built screen at `index`.
        m_pages->removeWidget(placeholder);
        delete placeholder;
    }
    return m_pages->widget(index);
}

void tabViewController::addButton(int index, const QString& title, const QString& symbol) {
    auto* button = new QToolButton;
    button->setText(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(IconSize, IconSize));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    button->setCursor(Qt::PointingHandCursor);
    QFont small = button->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setWeight(QFont::Medium);
    button->setFont(small);
    // The page index as the button's id ties button, page and symbol together.
    m_buttons->addButton(button, index);
    m_tabView->layout()->addWidget(button);
    // Stored before styleButton() runs, since that reads m_symbols at this index.
    m_symbols.push_back(symbol);
    // Page 0 is the current page from the start, so its button starts checked.
    if (index == 0) button->setChecked(true);
    // The bar and the buttons before it keep their colours: only the new one is styled.
    styleButton(button, Theme::accentColor(), Theme::secondaryTextColor());
}

int tabViewController::count() const {
    return m_pages->count();
}

int tabViewController::currentIndex() const {
    return m_pages->currentIndex();
}

void tabViewController::setCurrentIndex(int index) {
    // Builds a deferred screen first and returns early for an index outside the tabs.
    if (!screen(index)) return;
    m_pages->setCurrentIndex(index);
    // Needed when the switch comes from code rather than a click, so the bar's checked button
    // matches the page.
    if (auto* button = m_buttons->button(index)) button->setChecked(true);
    // Every button is restyled because the selected tint moves with the current index.
    styleTabBar();
}

void tabViewController::present(QWidget* screen) {
    m_root->addWidget(screen);
    m_root->setCurrentWidget(screen);
    // The filter catches the screen's Close event to pop it off the stack.
    screen->installEventFilter(this);
}

bool tabViewController::presenting() const {
    return m_root->currentWidget() != m_shell;
}

bool tabViewController::eventFilter(QObject* watched, QEvent* event) {
    // A presented screen that closes uncovers what it was presented over.
    if (event->type() == QEvent::Close && watched != this) {
        auto* screen = qobject_cast<QWidget*>(watched);
        // Index 0 is the shell and widgets outside the stack give -1, so only presented screens
        // are popped.
        if (screen && m_root->indexOf(screen) > 0) {
            m_root->removeWidget(screen);
            screen->deleteLater();
            // Back to the screen presented before it, or to the tabs.
            m_root->setCurrentIndex(m_root->count() - 1);
        }
    }
    // The event is passed on, so the close itself still proceeds.
    return QWidget::eventFilter(watched, event);
}

bool tabViewController::event(QEvent* event) {
    // Sent to every widget on a palette change; QWidget does not pass it to changeEvent().
    if (event->type() == QEvent::ApplicationPaletteChange) {
        const Appearance now = Theme::appearance();
        // The stored appearance lets a palette change that keeps the same appearance skip
        // restyling.
        if (now != m_appearance) styleTabBar();
    }
    return QWidget::event(event);
}

void tabViewController::setBarTintColor(const QColor& color) {
    m_barTint = color;
    styleTabBar();
}

void tabViewController::styleTabBar() {
    const Appearance appearance = Theme::appearance();
    m_appearance = appearance;
    // A tint set by setBarTintColor() wins over the theme's card colour in every appearance.
    m_barColor = m_barTint ? *m_barTint : Theme::cardBackgroundColor().resolve(appearance);
    // The cast holds because m_tabView is always constructed as a TabBarView.
    static_cast<TabBarView*>(m_tabView)->color = m_barColor;
    m_tabView->update();

    const QColor selected = Theme::accentColor();
    const QColor idle = Theme::secondaryTextColor();
    for (QAbstractButton* button : m_buttons->buttons()) styleButton(button, selected, idle);
}

void tabViewController::styleButton(QAbstractButton* button, const QColor& selected,
                                    const QColor& idle) {
    const int index = m_buttons->id(button);
    // The current page's button gets the accent colour, all others the secondary text colour.
    const QColor tint = index == m_pages->currentIndex() ? selected : idle;
    button->setIcon(
        QIcon(Symbols::image(m_symbols[size_t(index)], tint, IconSize, devicePixelRatioF())));
    // The label's text colour is set to the same tint as the icon, so both change together.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; "
                                         "background: transparent; padding: 2px; }")
                              .arg(tint.name()));
}

}  // namespace pellox
