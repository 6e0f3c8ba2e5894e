/*
 * A list row with a rounded icon, rich text and a round badge whose colour and symbol come from
 * the row's flag. configure() applies the flag and the theme colours; both the constructor and
 * prepareForReuse() call it. startColourCycling() starts a timer that repaints the badge in random
 * colours until prepareForReuse() stops it. The badge's colours are held in the cell, so
 * setBadge() can change the symbol and background while keeping the current text colour.
 */
#include "app/shell/culpritCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "app/shell/Rounded.h"
#include "app/shell/Theme.h"

namespace pellox {

namespace {

// A null source stays null, so a cell without an icon shows an empty icon slot.
QPixmap rounded(const QPixmap& source, int size, qreal radius, qreal ratio) {
    if (source.isNull()) return {};
    return Rounded::pixmap(source, size, radius, ratio);
}

// The round badge: its background colour filled as a circle, its symbol centred in it.
class BadgeLabel final : public QLabel {
public:
    QColor background;

protected:
    // The symbol is drawn in the window-text colour, which is why paintBadge() sets it with
    // Theme::setTextColor.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

culpritCell::Badge culpritCell::badgeFor(std::optional<qint64> flag) {
    // An absent flag reads as 0, so, like any value other than 2, 3 or 5, it gets the grey "?".
    switch (flag.value_or(0)) {
        case 2:
            return {QColor::fromRgbF(1.0f, 0.5f, 0.0f), QStringLiteral("!")};
        case 3:
            return {QColor::fromRgbF(1.0f, 0.0f, 0.0f), QStringLiteral("!")};
        case 5:
            return {QColor::fromRgbF(0.0f, 0.0f, 1.0f), QString(QChar(0x2713))};
        default:
            return {QColor::fromRgbF(0.5f, 0.5f, 0.5f), QStringLiteral("?")};
    }
}

// The child widgets start without a parent; the layout below reparents them to the cell.
culpritCell::culpritCell(QWidget* parent)
    : QWidget(parent),
      m_textView(new QLabel),
      m_circleView(new BadgeLabel),
      m_tweakIcon(new QLabel),
      m_timer(new QTimer(this)) {
    setObjectName(QLatin1String(ReuseIdentifier));
    m_timer->setInterval(CyclingIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Two independent draws: the badge and its symbol never share a colour by design.
        const QColor background = Theme::randomColor();
        paintBadge(background, Theme::randomColor());
    });
    m_textView->setTextFormat(Qt::RichText);
    m_textView->setWordWrap(true);
    m_textView->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_circleView->setFixedSize(BadgeSize, BadgeSize);
    m_circleView->setAlignment(Qt::AlignCenter);
    QFont badgeFont = m_circleView->font();
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    m_circleView->setFont(badgeFont);
    m_tweakIcon->setFixedSize(IconSize, IconSize);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(m_tweakIcon, 0, Qt::AlignVCenter);
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_circleView, 0, Qt::AlignVCenter);
    configure();
}

void culpritCell::setIcon(const QPixmap& icon) {
    m_icon = icon;
    // Kept unrounded in m_icon so that configure() can round it again at the current pixel ratio.
    m_tweakIcon->setPixmap(rounded(m_icon, IconSize, 4, devicePixelRatioF()));
}

void culpritCell::paintBadge(const QColor& background, const QColor& text) {
    m_badgeColor = background;
    m_badgeTextColor = text;
    // A corner radius of half the side (7.5): the badge is a circle.
    static_cast<BadgeLabel*>(m_circleView)->background = background;
    Theme::setTextColor(m_circleView, text);
    m_circleView->update();
}

void culpritCell::setBadge(const QColor& color, const QString& symbol) {
    m_circleView->setText(symbol);
    // Keeps the text colour last painted, so only the symbol and the background change.
    paintBadge(color, m_badgeTextColor);
}

void culpritCell::configure() {
    const Badge badge = badgeFor(flag);
    m_circleView->setText(badge.symbol);
    setAutoFillBackground(false);
    const Appearance appearance = Theme::appearance();
    // Each a call of its own: in secret mode the text and the badge's symbol differ.
    m_textColor = Theme::primaryTextColor().resolve(appearance);
    Theme::setTextColor(m_textView, m_textColor);
    paintBadge(badge.background, Theme::primaryTextColor().resolve(appearance));
    m_tweakIcon->setPixmap(rounded(m_icon, IconSize, 4, devicePixelRatioF()));
}

void culpritCell::startColourCycling() {
    m_timer->start();
}

void culpritCell::prepareForReuse() {
    // Stopping first ends any colour cycling, so configure() brings back the flag's fixed colours.
    m_timer->stop();
    configure();
}

}  // namespace pellox
