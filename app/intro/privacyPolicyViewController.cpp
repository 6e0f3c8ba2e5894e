/*
 * Shows the privacy policy in a text browser backed by a PolicyDocument, with a title and the
 * decline and accept buttons. viewDidLoad asks the model for the policy. The model's policyChanged
 * makes showPolicy swap the placeholder for the Markdown or an "unavailable" message. A button
 * press passes the answer to the model, which replies with dismissRequested, closing the screen,
 * or with a segue that is passed on. The colours are set in applyColours, which runs through
 * refreshColours at construction and again after each content change.
 */
#include "app/intro/privacyPolicyViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <utility>

#include "app/intro/PolicyDocument.h"
#include "app/intro/PrivacyPolicyModel.h"
#include "app/shell/Localization.h"
#include "app/shell/Theme.h"
#include "app/shell/UrlOpener.h"

namespace pellox {

privacyPolicyViewController::privacyPolicyViewController(PrivacyPolicyModel& model,
                                                         const AppSettings* settings,
                                                         QWidget* parent)
    : Screen(settings, parent),
      m_model(model),
      m_title(new QLabel(L("privacyPolicyTitle"))),
      m_privacyPolicy(new QTextBrowser),
      m_document(new PolicyDocument(this)),
      m_decline(new QPushButton(L("declinePolicy"))),
      m_accept(new QPushButton(L("acceptPolicy"))) {
    // The title is 2.2 times the screen font's point size, in bold.
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setWeight(QFont::Bold);
    m_title->setFont(big);

    // Nothing is followed inside the viewer: a click is handed on, and only after a check.
    m_privacyPolicy->setOpenLinks(false);
    m_privacyPolicy->setOpenExternalLinks(false);
    m_privacyPolicy->setFrameShape(QFrame::NoFrame);
    m_privacyPolicy->setDocument(m_document);
    // This placeholder stays until the model reports Loaded or Unavailable.
    m_document->setPlainText(L("policyLoading"));
    connect(m_privacyPolicy, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // A link that fails the scheme check is dropped without any message.
        if (PolicyDocument::isOpenableLink(url)) UrlOpener::shared().open(url);
    });

    for (QPushButton* button : {m_decline, m_accept}) {
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_decline, &QPushButton::clicked, this, [this] { m_model.answerPolicy(false); });
    connect(m_accept, &QPushButton::clicked, this, [this] { m_model.answerPolicy(true); });
    connect(&m_model, &PrivacyPolicyModel::policyChanged, this,
            &privacyPolicyViewController::showPolicy);
    // Dismissal closes this widget directly; the model does not touch the view.
    connect(&m_model, &PrivacyPolicyModel::dismissRequested, this, &QWidget::close);
    connect(&m_model, &PrivacyPolicyModel::segueRequested, this,
            &privacyPolicyViewController::segueRequested);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 24, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_privacyPolicy, 1);
    layout->addLayout(buttons);
    setAutoFillBackground(true);
    applyPolicyStyle();
}

void privacyPolicyViewController::viewDidLoad() {
    m_model.loadPolicy();
}

void privacyPolicyViewController::showPolicy() {
    // Loading changes nothing, so the placeholder stays; Unavailable replaces it but keeps the
    // screen's own title visible.
    switch (m_model.state()) {
        case PrivacyPolicyModel::State::Loaded:
            m_document->setPolicyMarkdown(m_model.markdown());
            // The policy brings its own heading.
            m_title->hide();
            break;
        case PrivacyPolicyModel::State::Unavailable:
            m_document->setPlainText(L("policyUnavailable"));
            break;
        case PrivacyPolicyModel::State::Loading:
            break;
    }
    // The colours are applied again after every content change, so the new content follows the
    // current appearance.
    applyPolicyStyle();
}

// The viewer's base is the screen's own background, so the text area does not stand out as a box;
// links get the accent colour both from the palette and from the document's style sheet.
void privacyPolicyViewController::applyColours(Appearance appearance) {
    const QColor text = Theme::primaryTextColor().resolve(appearance);
    Theme::setTextColor(this, text);
    QPalette viewer = m_privacyPolicy->palette();
    viewer.setColor(QPalette::Base, background());
    viewer.setColor(QPalette::Text, text);
    viewer.setColor(QPalette::Link, Theme::accentColor());
    m_privacyPolicy->setPalette(viewer);
    m_document->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; }").arg(Theme::accentColor().name()));
    const QColor card = Theme::cardBackgroundColor().resolve(appearance);
    // Corner radius 10 on both buttons; accepting is the accented choice, with dark text, which
    // reads on the light purple in either appearance.
    m_decline->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                       "10px; font-weight: 600; padding: 0 16px; }")
            .arg(card.name(), text.name()));
    m_accept->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: #1c1c1e; border: none; border-radius: "
                       "10px; font-weight: 600; padding: 0 16px; }")
            .arg(Theme::accentColor().name()));
}

}  // namespace pellox
