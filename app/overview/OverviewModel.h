#pragma once

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTime>
#include <memory>
#include <optional>

#include "app/client/OverviewFigures.h"

class QTimer;

namespace pellox {

class ApiClient;
class FirstRunAnswers;
class pelloxServerController;

// The battery overview's rules, without any widget: the six cards, the update banner's state, the
// culprit upload, the 5-second beat and the settings the screen is drawn with. The screen
// (pelloxViewController) shows what this gives it and forwards its life cycle and the user's
// actions. Main thread only.
class OverviewModel : public QObject {
    Q_OBJECT
public:
    struct Banner {
        bool shown = false;
        QString text;
        QString image;               // symbol name
        std::optional<QString> url;  // bannerURL; the button is enabled only while it is set
    };

    static constexpr int BeatIntervalMs = 5000;
    static constexpr const char* PrivacyPolicySegue = "showPrivacyPolicy";

    // The figures and the battery's state both come from `service`, so that the screen agrees
    // with every other client of the same host.
    OverviewModel(pelloxServerController& service, ApiClient& api, QObject* parent = nullptr);
    ~OverviewModel() override;

    // The first-run answers the privacy question is decided by; by default the model's own, kept
    // in memory. `answers` must outlive the model.
    void setFirstRunAnswers(FirstRunAnswers& answers) { m_answers = &answers; }

    const OverviewFigures& figures() const { return m_figures; }
    // Whether the host can tell idle from active use, as of the last refresh; absent when the
    // host has not said.
    const std::optional<OverviewRow>& idleDetection() const { return m_idleDetection; }
    // Whether the last refresh had no answer from the service: the figures are the last read.
    bool stale() const { return m_stale; }
    // Nothing was ever read: the figures are placeholders, not a battery's.
    bool neverRead() const { return !m_lastRead.has_value(); }
    // The line that says so: "Last read HH:MM" (or that nothing was read yet) while stale(),
    // else empty.
    QString readNote() const;
    // A card text as shown: the localised text of a key, or the literal.
    static QString display(const OverviewText& text);

    const Banner& banner() const { return m_banner; }
    bool shouldShowAlert() const { return m_shouldShowAlert; }
    const QString& response() const { return m_response; }

    // The screen's view is loaded: refresh, ask the server for an update once, and start the beat.
    void viewDidLoad();
    // Stops the 5-second beat, so that a benchmark or a test can drive it alone.
    void stopTimer();

    // Refresh the cards from the service's figures and battery state, then ask for a reload.
    void setThePellox();
    // The 5-second beat: refresh, then post culprits.
    void loopyThings();
    // The screen appeared: refresh (but not when the load's read is still to be shown), post, ask
    // for the privacy policy on first use (never because the service did not answer: see
    // FirstRunAnswers::shouldAsk()), reload.
    void viewDidAppear();
    // Asks the server once whether an update or an announcement should show.
    void checkForUpdate();
    // Whether the update check's answer is still awaited.
    bool checkingForUpdate() const { return m_checkingForUpdate; }
    // Uploads every unsent culprit, when the privacy policy was accepted and uploads are on.
    void postCulprits();
    // On by default; off, postCulprits() does nothing at all (a screen shown only to be looked
    // at must not change what the server or the store hold).
    void setUploads(bool on) { m_uploads = on; }
    // The banner was tapped.
    void bannerButton();

    // The path of the upload of one package: tabs removed, the identifier percent-encoded as one
    // path segment, so it can never change the request's path, query or host. Nothing for "."
    // and "..", which no encoding keeps from being read as path steps.
    static std::optional<QString> culpritPath(const QString& name);

signals:
    void tableChanged();
    void bannerChanged();
    // The update check ended, answered or not.
    void updateChecked();
    void alertRequested(const QString& title, const QString& message, const QString& button);
    void segueRequested(const QString& identifier);

private:
    // The update check's answer: raises the banner when it should show.
    void updateReplied(const std::optional<QByteArray>& body);
    void markPosted(int index, const std::string& name);
    void failWithAlert(const QString& message);

    pelloxServerController& m_service;
    ApiClient& m_api;
    std::unique_ptr<FirstRunAnswers> m_ownAnswers;
    FirstRunAnswers* m_answers;
    bool m_stale = false;
    std::optional<QTime> m_lastRead;
    // The view's load read the figures, and the screen has not appeared since.
    bool m_loadReadUnshown = false;
    QTimer* m_timer;
    OverviewFigures m_figures;
    std::optional<OverviewRow> m_idleDetection;
    Banner m_banner;
    bool m_checkingForUpdate = false;
    bool m_uploads = true;
    bool m_shouldShowAlert = false;
    QString m_response;
    // Uploads under way, by position and package: a slow server must not be sent the same
    // culprit again on every beat while its first request is still out.
    QSet<QPair<int, QString>> m_inFlight;
};

}  // namespace pellox
