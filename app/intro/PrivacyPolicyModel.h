#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/shell/FirstRunAnswers.h"
#include "common/ApiProtocol.h"

namespace pellox {

class ApiClient;
class pelloxServerController;

// The privacy policy screen's rules, without any widget: the policy text fetched from the server,
// and the answer that gates every upload. Main thread only.
class PrivacyPolicyModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Path = ApiProtocol::Path::Policy.data();
    static constexpr const char* OnboardingSegue = "showOnboarding";

    enum class State {
        Loading,      // the request is out
        Loaded,       // markdown() holds the server's text
        Unavailable,  // no text came (no network, no URL, an empty reply)
    };

    PrivacyPolicyModel(pelloxServerController& service, ApiClient& api, QObject* parent = nullptr);
    ~PrivacyPolicyModel() override;

    // Where the answer goes and how it is written if the service is silent; by default the
    // model's own answers in memory, overwriting. `answers` must outlive the model.
    void setFirstRunAnswers(FirstRunAnswers& answers, FirstRunAnswers::Delivery delivery) {
        m_answers = &answers;
        m_delivery = delivery;
    }

    // Asks the server for the policy; the screen keeps its built-in text until a non-empty reply.
    void loadPolicy();
    State state() const { return m_state; }
    const QString& markdown() const { return m_markdown; }

    // The reply's bytes as text: UTF-8, each invalid sequence replaced by U+FFFD.
    static QString decode(const QByteArray& body);

    // Stores the answer ("privacyPolicy", then "hasAsked"), synchronises, and then closes the
    // screen when the onboarding was shown before, or asks for the onboarding. While the service
    // is silent the answer waits in the first-run answers and counts as given.
    void answerPolicy(bool accepted);

signals:
    void policyChanged();
    void dismissRequested();
    void segueRequested(const QString& identifier);

private:
    void replied(const std::optional<QByteArray>& body);

    pelloxServerController& m_service;
    ApiClient& m_api;
    std::unique_ptr<FirstRunAnswers> m_ownAnswers;
    FirstRunAnswers* m_answers;
    FirstRunAnswers::Delivery m_delivery = FirstRunAnswers::Delivery::Overwrite;
    State m_state = State::Loading;
    QString m_markdown;
};

}  // namespace pellox
