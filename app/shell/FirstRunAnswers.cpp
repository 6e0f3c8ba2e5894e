/*
 * Keeps the first-run answers (privacy policy, the asked mark, onboarding) while the service
 * cannot take them. Each answer goes into a known map and a waiting map, both mirrored to an INI
 * file. deliver() writes waiting answers to the service in Keys order and stops at the first
 * failure, so that key and the ones after it wait for the next try. value() tries a delivery
 * first, then prefers a still-waiting answer, then the service's, then the last known one. A
 * FillIn policy answer is written only while the service holds no answer of its own; an Overwrite
 * answer replaces whatever it holds.
 */
#include "app/shell/FirstRunAnswers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <array>

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"

namespace pellox {

namespace {

// In the order the service is given them: the answer before the mark that it was asked.
constexpr std::array<std::string_view, 3> Keys = {PrefKey::PrivacyPolicy, PrefKey::HasAsked,
                                                  PrefKey::Onboarding};

// "known/<key>" and "waiting/<key>" keep the two maps apart in one file.
QString knownEntry(std::string_view key) {
    return QStringLiteral("known/") + QString::fromLatin1(key.data(), qsizetype(key.size()));
}
QString waitingEntry(std::string_view key) {
    return QStringLiteral("waiting/") + QString::fromLatin1(key.data(), qsizetype(key.size()));
}

}  // namespace

FirstRunAnswers::FirstRunAnswers(pelloxServerController& service, QString file)
    : m_service(service), m_file(std::move(file)) {
    // Only the saved state is loaded here; nothing is delivered until an answer is read or
    // recorded.
    load();
}

QString FirstRunAnswers::defaultFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("first-run.ini"));
}

std::optional<bool> FirstRunAnswers::value(std::string_view key) {
    // A pending answer for this key prompts a delivery, so the service is brought up to date
    // before it is read.
    if (m_waiting.count(key)) deliver();
    // Still pending after the attempt: the local answer is returned, not the service's.
    if (auto it = m_waiting.find(key); it != m_waiting.end()) return it->second.value;
    if (const std::optional<bool> answer = m_service.readBool(key)) {
        auto it = m_known.find(key);
        // The file is rewritten only when the service's answer is new to the cache or differs from
        // it.
        if (it == m_known.end() || it->second != *answer) {
            m_known.insert_or_assign(std::string(key), *answer);
            save();
        }
        return answer;
    }
    // When the service gives no answer, the cached value stands in; nullopt when the key was never
    // seen.
    if (auto it = m_known.find(key); it != m_known.end()) return it->second;
    return std::nullopt;
}

bool FirstRunAnswers::shouldAsk() {
    // An accepted policy ends the asking; otherwise ask until the asked mark is set. Unknown
    // values count as false, so with no service and no cache this returns true.
    if (value(PrefKey::PrivacyPolicy).value_or(false)) return false;
    return !value(PrefKey::HasAsked).value_or(false);
}

void FirstRunAnswers::answerPolicy(bool accepted, Delivery delivery) {
    record(PrefKey::PrivacyPolicy, accepted, delivery);
    record(PrefKey::HasAsked, true, delivery);
    deliver();
}

void FirstRunAnswers::markOnboarded() {
    record(PrefKey::Onboarding, true, Delivery::Overwrite);
    deliver();
}

void FirstRunAnswers::record(std::string_view key, bool value, Delivery delivery) {
    // A second answer for a key replaces the pending one; the known map updates too, so value()
    // sees it at once, and the save comes before any delivery attempt.
    m_waiting.insert_or_assign(std::string(key), Waiting{value, delivery});
    m_known.insert_or_assign(std::string(key), value);
    save();
}

void FirstRunAnswers::deliver() {
    if (m_waiting.empty()) return;
    bool policyWritten = false;
    bool changed = false;
    for (std::string_view key : Keys) {
        auto it = m_waiting.find(key);
        if (it == m_waiting.end()) continue;
        // Both PrivacyPolicy and HasAsked count as policy keys; only Onboarding does not.
        const bool policyKey = key != PrefKey::Onboarding;
        if (policyKey && it->second.delivery == Delivery::FillIn) {
            const std::optional<bool> asked = m_service.readBool(PrefKey::HasAsked);
            const std::optional<bool> accepted =
                asked ? m_service.readBool(PrefKey::PrivacyPolicy) : std::nullopt;
            // If either value cannot be read, delivery stops here, and Onboarding waits too.
            if (!asked || !accepted) break;
            if (*asked || *accepted) {
                // The service holds an answer from before: it stands, and the one given on a
                // screen that only the outage brought up is dropped.
                m_known.insert_or_assign(std::string(PrefKey::HasAsked), *asked);
                m_known.insert_or_assign(std::string(PrefKey::PrivacyPolicy), *accepted);
                m_waiting.erase(std::string(PrefKey::PrivacyPolicy));
                m_waiting.erase(std::string(PrefKey::HasAsked));
                changed = true;
                continue;
            }
            // Filled in now: the rest of the answer follows without asking again.
            for (std::string_view other : {PrefKey::PrivacyPolicy, PrefKey::HasAsked}) {
                if (auto w = m_waiting.find(other); w != m_waiting.end()) {
                    w->second.delivery = Delivery::Overwrite;
                }
            }
        }
        // A failed write leaves this key and the later ones waiting.
        if (!m_service.writeBool(key, it->second.value ? 1 : 0)) break;
        m_waiting.erase(it);
        policyWritten |= policyKey;
        changed = true;
    }
    // The policy answer gates uploads: it is on disk before anything reads it.
    if (policyWritten) m_service.synchronize();
    // Saving mirrors the delivered entries leaving the waiting map.
    if (changed) save();
}

void FirstRunAnswers::load() {
    // An empty path keeps everything in memory only.
    if (m_file.isEmpty()) return;
    QSettings file(m_file, QSettings::IniFormat);
    for (std::string_view key : Keys) {
        if (file.contains(knownEntry(key))) {
            m_known.insert_or_assign(std::string(key), file.value(knownEntry(key)).toBool());
        }
        if (file.contains(waitingEntry(key))) {
            const QString text = file.value(waitingEntry(key)).toString();
            // "<value> <delivery>": "1 fill-in", "0 overwrite".
            const bool value = text.startsWith(QLatin1Char('1'));
            const Delivery delivery =
                text.endsWith(QLatin1String("fill-in")) ? Delivery::FillIn : Delivery::Overwrite;
            m_waiting.insert_or_assign(std::string(key), Waiting{value, delivery});
        }
    }
}

void FirstRunAnswers::save() const {
    if (m_file.isEmpty()) return;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSettings file(m_file, QSettings::IniFormat);
    // Clearing first drops entries for answers already delivered, and the maps are then written
    // out whole.
    file.clear();
    for (const auto& [key, value] : m_known) file.setValue(knownEntry(key), value);
    for (const auto& [key, answer] : m_waiting) {
        file.setValue(waitingEntry(key),
                      QStringLiteral("%1 %2")
                          .arg(answer.value ? 1 : 0)
                          .arg(answer.delivery == Delivery::FillIn ? QStringLiteral("fill-in")
                                                                   : QStringLiteral("overwrite")));
    }
    // Flushed at once so the answers survive a crash straight after.
    file.sync();
}

}  // namespace pellox
