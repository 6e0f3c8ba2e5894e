/*
 * Builds the header of a presented screen: an enlarged demi-bold title in the centre, with a
 * spacer on the left and a flat Close button on the right that closes the screen the bar belongs
 * to. The bar is a child of that screen. Its colours are set only when the owner calls
 * applyColours(), because the constructor does not.
 */
#include "app/shell/PresentedBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/shell/Localization.h"

namespace pellox {

PresentedBar::PresentedBar(const QString& title, QWidget* screen)
    : QWidget(screen), m_title(new QLabel(title)), m_close(new QPushButton(L("close"))) {
    setAutoFillBackground(true);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // Close acts on the screen rather than on the bar, and the connection ends when the screen
    // goes.
    connect(m_close, &QPushButton::clicked, screen, &QWidget::close);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    // As wide as Close on the left too, so that the title sits in the middle of the screen.
    layout->addSpacing(m_close->sizeHint().width());
    layout->addWidget(m_title, 1);
    layout->addWidget(m_close);
}

void PresentedBar::applyColours(Appearance appearance) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::cardBackgroundColor().resolve(appearance));
    setPalette(p);
    Theme::setTextColor(m_title, Theme::primaryTextColor().resolve(appearance));
    // The stylesheet fixes Close's colour and removes its border whatever the appearance, so only
    // the card and the title depend on it.
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { color: #0a84ff; border: none; padding: 4px 8px; }"));
}

}  // namespace pellox
