/*
 * Lays out and draws one statistics card: a grid of three fitting labels, a rounded card
 * background and, in the left margin, an accent-tinted circle holding the statistic's symbol. The
 * owner sets the texts and `icon`, then calls applyStyle(), which fits the labels and picks the
 * card and text colours for the present appearance, and addIcon(), which rebuilds the circle only
 * when its symbol, colour or pixel ratio changed. paintEvent() fills the card in the colour
 * applyStyle() stored, and both size hints are raised to `minHeight` when one is set.
 */
#include "app/shell/mainCell.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "app/shell/FittingLabel.h"
#include "app/shell/Rounded.h"
#include "app/shell/Symbols.h"
#include "app/shell/Theme.h"
#include "app/shell/customUIView.h"

namespace pellox {

mainCell::mainCell(QWidget* parent)
    : QWidget(parent),
      m_title(new FittingLabel(this)),
      m_specificValue(new FittingLabel(this)),
      m_descriptionText(new FittingLabel(this)) {
    QFont titleFont = font();
    // Each label's font is scaled from the widget's own font, so the three keep their proportions,
    // 1.15, 1.5 and 0.9, whatever the base size is.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    QFont valueFont = font();
    valueFont.setPointSizeF(valueFont.pointSizeF() * 1.5);
    valueFont.setWeight(QFont::Bold);
    m_specificValue->setFont(valueFont);
    m_specificValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont descriptionFont = font();
    descriptionFont.setPointSizeF(descriptionFont.pointSizeF() * 0.9);
    m_descriptionText->setFont(descriptionFont);

    // The circle sits in the left 90 pixels; the texts take the rest.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(90, 16, 18, 16);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(4);
    // The title and the value share the top row; the description spans both columns below, and
    // column 0's stretch pushes the value to the right edge.
    layout->addWidget(m_title, 0, 0, Qt::AlignBottom);
    layout->addWidget(m_specificValue, 0, 1, Qt::AlignBottom);
    layout->addWidget(m_descriptionText, 1, 0, 1, 2, Qt::AlignTop);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(0, 1);
    layout->setRowStretch(1, 1);
}

void mainCell::applyStyle() {
    m_descriptionText->adjustSize();
    m_title->setShrinkToFit(true);
    m_specificValue->setShrinkToFit(true);
    m_descriptionText->setShrinkToFit(true);
    m_descriptionText->adjustSize();

    const Appearance appearance = Theme::appearance();
    m_background = Theme::cardBackgroundColor().resolve(appearance);
    // Two evaluations on purpose: in secret mode the title and the description differ.
    Theme::setTextColor(m_descriptionText, Theme::primaryTextColor().resolve(appearance));
    Theme::setTextColor(m_title, Theme::primaryTextColor().resolve(appearance));
    // The value stays the same red in every appearance; only the title and the description follow
    // the theme.
    Theme::setTextColor(m_specificValue, QColor(255, 59, 48));
    update();
}

void mainCell::addIcon() {
    const QColor accent = Theme::accentColor();
    // Refilled on every beat with the same figures: redrawing the same circle would cost a
    // layout pass of the card each time.
    const QString drawn =
        QStringLiteral("%1|%2|%3").arg(icon, accent.name(QColor::HexArgb)).arg(devicePixelRatioF());
    if (drawn == m_drawnIcon) return;
    m_drawnIcon = drawn;
    // Only direct customUIView children are removed; the labels are FittingLabels and survive, and
    // the old symbol label goes with its circle because it is that circle's child.
    for (auto* old : findChildren<customUIView*>(Qt::FindDirectChildrenOnly)) delete old;

    auto* imageView = new QLabel;
    const int size = qRound(Symbols::NaturalSize * 1.4);
    imageView->setPixmap(Symbols::image(icon, accent, size, devicePixelRatioF()));
    imageView->setAlignment(Qt::AlignCenter);

    auto* circle = new customUIView(this);
    // A 60 by 60 circle centred on (45, 50) lands at (15, 20), inside the 90-pixel left margin; a
    // radius of half the side makes it round.
    circle->setGeometry(45 - 30, 50 - 30, 60, 60);
    circle->setCornerRadius(30);
    QColor tint = accent;
    tint.setAlphaF(0.2f);
    circle->setBackground(tint);

    imageView->setParent(circle);
    // Centres the symbol in the circle: with a size of 28 it sits at (16, 16).
    imageView->setGeometry(30 - size / 2, 30 - size / 2, size, size);
    // Children added to a widget that is already shown stay hidden until shown explicitly.
    circle->show();
    imageView->show();
}

QSize mainCell::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // With a content hint of 80 and minHeight 100 the hint becomes 100; a hint of 120 stays 120.
    if (minHeight && hint.height() <= *minHeight) hint.setHeight(*minHeight);
    return hint;
}

QSize mainCell::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    if (minHeight && hint.height() <= *minHeight) hint.setHeight(*minHeight);
    return hint;
}

void mainCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Rounded::fill(painter, QRectF(rect()), 18, m_background);
}

}  // namespace pellox
