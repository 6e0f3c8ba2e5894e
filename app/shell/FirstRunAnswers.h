#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pellox {

class pelloxServerController;

// The first-run answers ("privacyPolicy", "hasAsked", "onboarding") as the app knows them, so
// that a monitor that does not answer neither loses an answer nor brings a question back. The
// service's answer holds whenever it gives one (a wipe there resets them); while it is silent the
// last value known stands, and an answer given then waits here until the service takes it.
// With a file, what is known and what waits survive the app's restart. Main thread only.
class FirstRunAnswers {
public:
    // How an answer given while the service is silent is written once it answers.
    enum class Delivery {
        Overwrite,  // whatever the service holds (an answer the user chose to change)
        FillIn,     // only where the service holds no answer to the policy question yet: a
                    // first-run screen shown during an outage never overrides the real answer
    };

    // `file`: an INI file kept between runs (created when needed); empty: in memory only.
    explicit FirstRunAnswers(pelloxServerController& service, QString file = {});
    FirstRunAnswers(const FirstRunAnswers&) = delete;
    FirstRunAnswers& operator=(const FirstRunAnswers&) = delete;

    // The answer under `key`: a waiting one first, then the service's, then the last known;
    // absent when nothing was ever known.
    std::optional<bool> value(std::string_view key);
    // Whether the first-run question is to be asked: neither "privacyPolicy" nor "hasAsked"
    // holds. Never because the service is silent: a known answer stands, and only an app that
    // has never known one asks.
    bool shouldAsk();
    // Records the policy answer ("privacyPolicy", then "hasAsked") and writes it through now if
    // the service answers, then synchronises.
    void answerPolicy(bool accepted, Delivery delivery);
    // Records "onboarding" true and writes it through now if the service answers.
    void markOnboarded();
    // Writes through whatever waits, when the service answers; call when it comes back.
    void deliver();
    // Whether an answer still waits for the service.
    bool waiting() const { return !m_waiting.empty(); }

    // The user's own file: "first-run.ini" in the app's folder under the user's configuration.
    static QString defaultFile();

private:
    struct Waiting {
        bool value = false;
        Delivery delivery = Delivery::Overwrite;
    };

    void record(std::string_view key, bool value, Delivery delivery);
    void load();
    void save() const;

    pelloxServerController& m_service;
    QString m_file;
    std::map<std::string, bool, std::less<>> m_known;
    std::map<std::string, Waiting, std::less<>> m_waiting;
};

}  // namespace pellox
