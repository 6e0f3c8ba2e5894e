/*
 * Builds the two rich-text widgets that the journal sections share: a heading label and a card
 * row, both coloured from Theme for the given appearance. Neither function parents or connects
 * what it returns. The caller adds it to a layout and, for a tappable row, connects the
 * QPushButton's clicked signal.
 */
#include "app/analysis/JournalRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/shell/Symbols.h"

namespace pellox::JournalRows {

namespace {

constexpr int SymbolSize = 18;

}  // namespace

QWidget* heading(const QString& text, const QString& detail, Appearance appearance) {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // Text and detail are HTML-escaped before insertion, so a name containing < or & is shown
    // literally rather than read as markup.
    label->setText(
        QStringLiteral("<span style=\"font-size:15px; font-weight:600; color:%1\">%2</span>"
                       "%3")
            .arg(Theme::primaryTextColor().resolve(appearance).name(), text.toHtmlEscaped(),
                 detail.isEmpty()
                     ? QString()
                     : QStringLiteral("<br><span style=\"font-size:12px; color:%1\">%2</span>")
                           .arg(Theme::secondaryTextColor().name(), detail.toHtmlEscaped())));
    label->setContentsMargins(12, 10, 12, 2);
    return label;
}

QWidget* row(const QString& symbol, const QString& text, const QString& detail,
             Appearance appearance, qreal pixelRatio, bool tappable) {
    QWidget* row = tappable ? new QPushButton : new QWidget;
    // The object name scopes the style sheet's selector to this row, so the background and radius
    // do not cascade into the child labels.
    row->setObjectName(QStringLiteral("changeRow"));
    row->setStyleSheet(
        QStringLiteral("#changeRow { background: %1; border: none; border-radius: 10px; }")
            .arg(Theme::cardBackgroundColor().resolve(appearance).name()));
    // Without WA_StyledBackground a plain QWidget ignores the style sheet's background, so a
    // non-tappable row would show no card.
    row->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::image(symbol, Theme::accentColor(), SymbolSize, pixelRatio));
    icon->setFixedSize(SymbolSize, SymbolSize);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // The label lets mouse events through, so a press anywhere on a tappable row reaches the
    // button beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(
        QStringLiteral("<span style=\"font-size:14px; color:%1\">%2</span>%3")
            .arg(Theme::plainTextColor(appearance).name(), text.toHtmlEscaped(),
                 detail.isEmpty()
                     ? QString()
                     : QStringLiteral("<br><span style=\"font-size:12px; color:%1\">%2</span>")
                           .arg(Theme::secondaryTextColor().name(), detail.toHtmlEscaped())));
    layout->addWidget(label, 1);
    if (auto* button = qobject_cast<QPushButton*>(row)) {
        button->setCursor(Qt::PointingHandCursor);
        // The 16 covers the layout's 8-pixel top and bottom margins around the word-wrapped label.
        button->setMinimumHeight(label->sizeHint().height() + 16);
    }
    return row;
}

}  // namespace pellox::JournalRows
