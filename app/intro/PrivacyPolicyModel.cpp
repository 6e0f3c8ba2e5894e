#include "app/intro/PrivacyPolicyModel.h"

#include <QStringDecoder>

#include "app/client/pelloxServerController.h"
#include "app/net/ApiClient.h"
#include "common/PreferenceKeys.h"

namespace pellox {

PrivacyPolicyModel::PrivacyPolicyModel(pelloxServerController& service, ApiClient& api,
                                       QObject* parent)
    : QObject(parent), m_service(service), m_api(api) {}

void PrivacyPolicyModel::loadPolicy() {
    m_state = State::Loading;
    const bool sent = m_api.get(QString::fromLatin1(Path), this,
                                [this](std::optional<QByteArray> body) { replied(body); });
    if (!sent) replied(std::nullopt);
}

QString PrivacyPolicyModel::decode(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return utf8.decode(body);
}

void PrivacyPolicyModel::replied(const std::optional<QByteArray>& body) {
    const QString text = body ? decode(*body) : QString();
    if (text.isEmpty()) {
        m_state = State::Unavailable;
    } else {
        m_state = State::Loaded;
        m_markdown = text;
    }
    emit policyChanged();
}

void PrivacyPolicyModel::answerPolicy(bool accepted) {
    m_service.setBool(PrefKey::PrivacyPolicy, accepted ? 1 : 0);
    m_service.setBool(PrefKey::HasAsked, 1);
    m_service.synchronize();
    if (m_service.getBool(PrefKey::Onboarding)) {
        emit dismissRequested();
    } else {
        emit segueRequested(QString::fromLatin1(OnboardingSegue));
    }
}

}  // namespace pellox
