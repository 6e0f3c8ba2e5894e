/*
 * Holds the onboarding's texts and rules and imports known culprits from the tweak database.
 * viewDidLoad() starts the import and then writes the onboarding mark. The import runs only when
 * the privacy-policy answer is true. Its reply is decoded, and apply() appends flag-3 records that
 * match installed packages to the culprit log, writes the log back, synchronizes and asks for a
 * banner. After any reply arrives, the importing flag clears and importFinished is emitted,
 * whether or not anything was applied.
 */
#include "app/intro/OnboardingModel.h"

#include <chrono>
#include <cmath>
#include <string>
#include <variant>

#include "app/client/pelloxServerController.h"
#include "app/lookup/TweakDatabase.h"
#include "app/lookup/TweakRecord.h"
#include "app/net/ApiClient.h"
#include "app/shell/FirstRunAnswers.h"
#include "common/CulpritRecord.h"
#include "common/PreferenceKeys.h"

namespace pellox {

// Answers default to an owned FirstRunAnswers over the same service until setFirstRunAnswers()
// replaces them. The clock defaults to system time.
OnboardingModel::OnboardingModel(pelloxServerController& service, ApiClient& api, Now now,
                                 QObject* parent)
    : QObject(parent),
      m_service(service),
      m_api(api),
      m_ownAnswers(std::make_unique<FirstRunAnswers>(service)),
      m_answers(m_ownAnswers.get()),
      m_now(now ? std::move(now)
                : [] {
                      // Truncated to whole microseconds.
                      return std::chrono::floor<std::chrono::microseconds>(
                          std::chrono::system_clock::now());
                  }),
      m_titleArray{QStringLiteral("Culprits"), QStringLiteral("Flags"),
                   QStringLiteral("Monitoring")},
      m_subTitleArray{
          QStringLiteral("Pellox will culprit newly installed tweaks if baseline battery "
                         "discharge increases."),
          QStringLiteral("The culprit list consists of a system of colored flags that will "
                         "indicate to the user if a tweak was known to drain battery."),
          QStringLiteral("Pellox is designed to run in the background without any maintenance "
                         "from the user.")},
      m_imagesArray{QStringLiteral("culpritSetup"), QStringLiteral("flagSetup"),
                    QStringLiteral("MonitorSetup")} {}

OnboardingModel::~OnboardingModel() = default;

void OnboardingModel::viewDidLoad() {
    importKnownCulprits();
    m_answers->markOnboarded();
}

void OnboardingModel::importKnownCulprits() {
    // An absent answer counts as not accepted.
    if (!m_answers->value(PrefKey::PrivacyPolicy).value_or(false)) return;
    // Set before the request so importing() is already true while the reply is awaited.
    m_importing = true;
    // The database's decoding is used as is; an answer that is not JSON ends the import with no
    // change and no banner.
    const bool sent = m_api.get(QString::fromLatin1(TweakDatabase::Path), this,
                                [this](std::optional<QByteArray> body) {
                                    const auto decoded = TweakDatabase::decode(body);
                                    if (const auto* records = std::get_if<TweakRecords>(&decoded))
                                        apply(*records);
                                    m_importing = false;
                                    emit importFinished();
                                });
    // If the request could not be sent, the flag clears at once and importFinished is not emitted
    // here.
    if (!sent) m_importing = false;
}

void OnboardingModel::apply(const TweakRecords& records) {
    {
        std::vector<std::string> candidates;
        const std::optional<Value> installed = m_service.getObject(PrefKey::TweakList);
        const std::optional<Value> stored = m_service.getObject(PrefKey::CulpritLog);
        // Without the service's answer the log would be rewritten with the imports alone.
        if (!installed || !stored) return;
        if (const Array* entries = installed ? installed->array() : nullptr) {
            for (const Value& entry : *entries) {
                const std::string* text = entry.string();
                // Non-string entries and any id containing "gsc." are skipped, and tabs are
                // removed, so "com.a\t" becomes "com.a".
                if (!text || text->find("gsc.") != std::string::npos) continue;
                std::string id = *text;
                std::erase(id, '\t');
                candidates.push_back(std::move(id));
            }
        }
        Array log;
        // The existing log is kept and appended to; a stored value that is not a list starts an
        // empty log.
        if (const Array* culprits = stored ? stored->array() : nullptr) log = *culprits;

        for (const TweakRecord& record : records) {
            // A record without a bundle id gives an empty id.
            const std::string id = TweakFields::string(record, TweakFields::Bundleid)
                                       .value_or(QString())
                                       .toStdString();
            // Only a flag of exactly 3 counts.
            if (TweakFields::integer(record, TweakFields::Flag) != 3) continue;
            if (std::find(candidates.begin(), candidates.end(), id) == candidates.end()) continue;
            // Each imported entry is stamped with the model's clock and marked as posted.
            CulpritRecord known(m_now(), Value(id));
            known.setPosted();
            log.push_back(known.toValue());
        }
        // The log is written and the banner requested even when no record matched.
        m_service.setObject(PrefKey::CulpritLog, Value(std::move(log)));
        m_service.synchronize();
        emit bannerRequested(QString::fromLatin1(BannerTitle), BannerStyle);
    }
}

// Worked example: position 1.6 gives page 2 and tag 1, so the overlay shows "Get Started!", hides
// skip and closes. Position 1.4 gives page 1 with Continue and Skip.
OnboardingModel::Overlay OnboardingModel::overlayFor(double position) {
    Overlay overlay;
    overlay.currentPage = int(std::lround(position));
    overlay.continueTag = int(std::trunc(position));
    if (overlay.currentPage == 0 || overlay.currentPage == 1) {
        overlay.continueTitle = QStringLiteral("Continue");
        overlay.skipTitle = QStringLiteral("Skip");
    } else {
        overlay.continueTitle = QStringLiteral("Get Started!");
        overlay.skipHidden = true;
        overlay.continueCloses = true;
    }
    return overlay;
}

void OnboardingModel::closeWithSender() {
    emit segueRequested(QString::fromLatin1(HomeSegue));
}

}  // namespace pellox
