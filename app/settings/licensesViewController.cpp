/*
 * Holds two screens. licensesViewController turns each entry of Licences::all() into a flat button
 * row that shows the package and its licence kind; clicking a row emits licenceRequested with a
 * copy of that licence. LicenceTextView shows one licence's text, reflowed into paragraphs, in a
 * read-only text area under a button that shows its address. Clicking the button opens the address
 * through UrlOpener only when it is http or https. Each screen recolours its bar, rows and labels
 * in applyColours, reached through refreshColours at construction and again on every show.
 */
#include "app/settings/licensesViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/Localization.h"
#include "app/shell/PresentedBar.h"
#include "app/shell/UrlOpener.h"

namespace pellox {

namespace {

// A label's text colour. Labels inside the row buttons take it from a style sheet of their own,
// since the button's style sheet would otherwise decide it.
void setLabelColor(QLabel* label, const QColor& color) {
    Theme::setTextColor(label, color);
    // HexArgb keeps the colour's alpha in the style sheet, so a translucent text colour stays
    // translucent.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(color.name(QColor::HexArgb)));
}

// Licence texts come broken into lines for a fixed width; each paragraph is joined into one line
// so that it wraps to the screen's width instead.
QString reflowed(const QString& text) {
    QStringList paragraphs;
    QString current;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            // Only a non-empty paragraph is kept, so a run of several blank lines still leaves
            // just one gap.
            if (!current.isEmpty()) paragraphs << current;
            current.clear();
        } else {
            current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + trimmed;
        }
    }
    // The last paragraph has no blank line after it, so it is added here or it would be lost.
    if (!current.isEmpty()) paragraphs << current;
    return paragraphs.join(QStringLiteral("\n\n"));
}

}  // namespace

licensesViewController::licensesViewController(const AppSettings* settings, QWidget* parent)
    : Screen(settings, parent), m_bar(new PresentedBar(L("licenses"), this)) {
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    // Rows follow the order of Licences::all().
    for (const Licence& licence : Licences::all()) {
        auto* button = new QPushButton;
        // The object name is what the #licenseCell selector in applyColours styles.
        button->setObjectName(QStringLiteral("licenseCell"));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(52);
        // The button's own text stays empty while the labels carry what is seen, so the package
        // name is given to it for accessibility.
        button->setAccessibleName(licence.package);
        auto* name = new QLabel(licence.package);
        auto* kind = new QLabel(licence.licence);
        // The labels let clicks through, so a click anywhere on the row reaches the button.
        for (QLabel* label : {name, kind}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->addWidget(name, 1);
        layout->addWidget(kind);
        connect(button, &QPushButton::clicked, this,
                [this, licence] { emit licenceRequested(licence); });
        // These three lists are kept only so applyColours can restyle the rows and recolour their
        // labels.
        m_rows.push_back(button);
        m_names.push_back(name);
        m_kinds.push_back(kind);
        rows->addWidget(button);
    }
    rows->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addLayout(rows, 1);
    refreshColours();
}

void licensesViewController::applyColours(Appearance appearance) {
    m_bar->applyColours(appearance);
    // Each row's style sheet is rebuilt with the card colour resolved for the given appearance,
    // with rounded corners and left-aligned content.
    for (QPushButton* row : m_rows) {
        row->setStyleSheet(QStringLiteral("#licenseCell { background: %1; border: none; "
                                          "border-radius: 12px; text-align: left; }")
                               .arg(Theme::cardBackgroundColor().resolve(appearance).name()));
    }
    for (QLabel* name : m_names) {
        setLabelColor(name, Theme::primaryTextColor().resolve(appearance));
    }
    // Kind labels take Theme's secondary colour as is, without resolving it for the appearance.
    for (QLabel* kind : m_kinds) setLabelColor(kind, Theme::secondaryTextColor());
}

void licensesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Recolouring on every show picks up an appearance change made while the screen was hidden.
    refreshColours();
}

LicenceTextView::LicenceTextView(const Licence& licence, const AppSettings* settings,
                                 QWidget* parent)
    : Screen(settings, parent),
      m_licence(licence),
      m_bar(new PresentedBar(licence.package, this)),
      m_text(new QPlainTextEdit(reflowed(Licences::text(licence)))),
      m_link(new QPushButton(licence.address.toString())) {
    setAutoFillBackground(true);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QPushButton::clicked, this, [this] {
        // Only http and https addresses are opened. A click on any other scheme does nothing.
        const QString scheme = m_licence.address.scheme();
        if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
            UrlOpener::shared().open(m_licence.address);
        }
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addWidget(m_link, 0, Qt::AlignLeft);
    body->addWidget(m_text, 1);
    column->addLayout(body, 1);
    refreshColours();
}

QString LicenceTextView::text() const {
    return m_text->toPlainText();
}

void LicenceTextView::applyColours(Appearance appearance) {
    m_bar->applyColours(appearance);
    QPalette text = m_text->palette();
    // The text area's base takes the screen's background, so it does not stand out as a separate
    // box.
    text.setColor(QPalette::Base, background());
    text.setColor(QPalette::Text, Theme::primaryTextColor().resolve(appearance));
    m_text->setPalette(text);
    // The address button is styled as a link, underlined in the accent colour, with no border.
    m_link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 0; "
                                         "text-decoration: underline; }")
                              .arg(Theme::accentColor().name()));
}

void LicenceTextView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshColours();
}

}  // namespace pellox
