/*
 * Fetches the policy text through the API client, turns the reply into a Loading, Loaded or
 * Unavailable state announced by policyChanged, and records the user's answer through the
 * first-run answers before asking to dismiss or to show the onboarding. The model owns a default
 * set of answers in memory, which setFirstRunAnswers may replace with an outside one.
 */
#include "app/intro/PrivacyPolicyModel.h"

#include <QStringDecoder>

#include "app/client/pelloxServerController.h"
#include "app/net/ApiClient.h"
#include "common/PreferenceKeys.h"

namespace pellox {

// m_answers points into m_ownAnswers, which is declared before it in the header and so is already
// built here.
PrivacyPolicyModel::PrivacyPolicyModel(pelloxServerController& service, ApiClient& api,
                                       QObject* parent)
    : QObject(parent),
      m_service(service),
      m_api(api),
      m_ownAnswers(std::make_unique<FirstRunAnswers>(service)),
      m_answers(m_ownAnswers.get()) {}

PrivacyPolicyModel::~PrivacyPolicyModel() = default;

void PrivacyPolicyModel::loadPolicy() {
    // The state is set before the request, so a reply delivered during get() is not overwritten
    // afterwards.
    m_state = State::Loading;
    const bool sent = m_api.get(QString::fromLatin1(Path), this,
                                [this](std::optional<QByteArray> body) { replied(body); });
    // When nothing could be sent, the failure is reported at once: policyChanged fires with
    // Unavailable before loadPolicy returns.
    if (!sent) replied(std::nullopt);
}

QString PrivacyPolicyModel::decode(const QByteArray& body) {
    // Stateless decoding treats each body as complete on its own, with nothing carried over
    // between replies.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return utf8.decode(body);
}

void PrivacyPolicyModel::replied(const std::optional<QByteArray>& body) {
    const QString text = body ? decode(*body) : QString();
    // A missing body and one that decodes to nothing both end as Unavailable; m_markdown then
    // keeps whatever text it held before.
    if (text.isEmpty()) {
        m_state = State::Unavailable;
    } else {
        m_state = State::Loaded;
        m_markdown = text;
    }
    emit policyChanged();
}

void PrivacyPolicyModel::answerPolicy(bool accepted) {
    m_answers->answerPolicy(accepted, m_delivery);
    // An unset onboarding preference counts as not shown, so the onboarding segue is requested.
    if (m_answers->value(PrefKey::Onboarding).value_or(false)) {
        emit dismissRequested();
    } else {
        emit segueRequested(QString::fromLatin1(OnboardingSegue));
    }
}

}  // namespace pellox
