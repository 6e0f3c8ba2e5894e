/*
 * Drives the overview screen's state. The timer's beat and the view's life-cycle calls refresh the
 * figures from the service, and they upload unsent culprit records through ApiClient. The update
 * check runs from viewDidLoad() and fills the banner. A successful upload reply marks the matching
 * record posted in the stored log. The first failure raises an alert, and once m_shouldShowAlert
 * is set no later pass sends anything. The screen learns of changes only through the signals.
 */
#include "app/overview/OverviewModel.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <string>
#include <utility>

#include "app/client/NewestAverages.h"
#include "app/client/pelloxServerController.h"
#include "app/net/ApiClient.h"
#include "app/overview/PostResponse.h"
#include "app/overview/UpdateResponse.h"
#include "app/shell/FirstRunAnswers.h"
#include "app/shell/Localization.h"
#include "app/shell/UrlOpener.h"
#include "common/CulpritRecord.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

namespace {

// The list under a key as the service gave it; anything but a list counts as empty.
Array listOf(const std::optional<Value>& reply) {
    // A missing reply and a value that is not a list both give an empty Array, so callers loop
    // zero times.
    if (!reply || !reply->array()) return {};
    return *reply->array();
}

}  // namespace

OverviewModel::OverviewModel(pelloxServerController& service, ApiClient& api, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_api(api),
      m_ownAnswers(std::make_unique<FirstRunAnswers>(service)),
      m_answers(m_ownAnswers.get()),
      m_timer(new QTimer(this)) {
    // Only connected here; the beat starts in viewDidLoad().
    connect(m_timer, &QTimer::timeout, this, &OverviewModel::loopyThings);
}

OverviewModel::~OverviewModel() = default;

QString OverviewModel::readNote() const {
    if (!m_stale) return {};
    // Stale with no earlier successful read: there is no time to show.
    if (!m_lastRead) return L("notReadYet");
    return L("lastRead").arg(QLocale().toString(*m_lastRead, QStringLiteral("HH:mm")));
}

QString OverviewModel::display(const OverviewText& text) {
    return text.isKey ? L(text.text) : QString::fromStdString(text.text);
}

void OverviewModel::viewDidLoad() {
    setThePellox();
    // Set only when the load's read succeeded, so a stale load is read again on the first
    // appearance.
    m_loadReadUnshown = !m_stale;
    checkForUpdate();
    m_timer->start(BeatIntervalMs);
}

void OverviewModel::stopTimer() {
    m_timer->stop();
}

void OverviewModel::setThePellox() {
    const std::optional<Value> statistics = m_service.printThePellox();
    // A failed read leaves m_lastRead at the previous success, which readNote() then reports.
    m_stale = !statistics;
    if (statistics) m_lastRead = QTime::currentTime();
    const std::optional<Value> averages = NewestAverages::fetch(m_service, statistics);
    const BatteryCondition battery = BatteryCondition::fromReply(m_service.getBatteryState());
    // A reply that is not seven integers keeps the previous texts.
    m_figures.refresh(statistics, averages, battery);
    m_idleDetection = OverviewFigures::idleDetection(m_service.getObject(PrefKey::IdleDetection));
    emit tableChanged();
}

void OverviewModel::loopyThings() {
    setThePellox();
    postCulprits();
}

void OverviewModel::viewDidAppear() {
    // The first appearance follows the load's read by moments, and the beat keeps the figures
    // fresh from then on: reading them again would only hold up the window's first frame.
    if (!std::exchange(m_loadReadUnshown, false)) setThePellox();
    postCulprits();
    if (m_answers->shouldAsk()) {
        emit segueRequested(QString::fromLatin1(PrivacyPolicySegue));
    }
    emit tableChanged();
}

void OverviewModel::checkForUpdate() {
    m_checkingForUpdate =
        m_api.get(apiName(ApiProtocol::Path::Update), this,
                  [this](std::optional<QByteArray> body) { updateReplied(body); });
}

void OverviewModel::updateReplied(const std::optional<QByteArray>& body) {
    // The guard clears the flag and emits on every return path, decoded or not.
    const auto done = qScopeGuard([this] {
        m_checkingForUpdate = false;
        emit updateChecked();
    });
    if (!body) return;
    const auto reply = UpdateResponse::decode(*body);
    if (!reply) return;
    const QString current = QString::fromLatin1(ApiClient::ApiVersion);
    // A missing version counts as different, as does any text other than ApiVersion.
    const bool otherVersion = !reply->updateAvailable || *reply->updateAvailable != current;
    const bool announcement = reply->isAnnouncement && *reply->isAnnouncement == 1;
    // PrefKey::Update is set only when the version differs, not for an announcement alone.
    if (otherVersion) m_service.setBool(PrefKey::Update, 1);
    // Neither a different version nor an announcement: the banner keeps its earlier state.
    if (!otherVersion && !announcement) return;
    m_banner.shown = true;
    m_banner.text = reply->updateText.value_or(QStringLiteral("An update is available for Pellox"));
    m_banner.image = reply->updateImage.value_or(QStringLiteral("icloud.and.arrow.down"));
    m_banner.url = reply->url;
    emit bannerChanged();
}

void OverviewModel::bannerButton() {
    if (!m_banner.url) return;
    const QUrl url(*m_banner.url, QUrl::StrictMode);
    // Malformed or scheme-less texts are ignored rather than opened.
    if (!url.isValid() || url.scheme().isEmpty()) return;
    UrlOpener::shared().open(url);
}

std::optional<QString> OverviewModel::culpritPath(const QString& name) {
    QString identifier = name;
    identifier.remove(QLatin1Char('\t'));
    // "." and ".." would be path steps whatever their encoding, never one package's name.
    if (identifier == QLatin1String(".") || identifier == QLatin1String("..")) return std::nullopt;
    // Percent-encoding keeps "/", "?" and "#" inside one segment: "a/b" becomes "a%2Fb".
    return apiName(ApiProtocol::Path::PostPrefix) +
           QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

void OverviewModel::postCulprits() {
    if (!m_uploads || !m_service.getBool(PrefKey::PrivacyPolicy)) return;
    m_service.synchronize();
    const Array records = listOf(m_service.getObject(PrefKey::CulpritLog));
    for (int i = 0; i < int(records.size()); ++i) {
        // Once an alert is up, the rest of the log is skipped, on this pass and every later one.
        if (m_shouldShowAlert) break;
        const CulpritRecord record = CulpritRecord::from(records[size_t(i)]);
        const std::string name = record.culprit(RecordKey::UnknownCause);
        const QString identifier = QString::fromStdString(record.displayName());
        // Skips records with an unknown cause, with no display name, or already posted.
        if (name == RecordKey::UnknownCause || identifier.isEmpty() || record.posted()) continue;

        const auto path = culpritPath(QString::fromStdString(name));
        const auto url = path ? m_api.urlFor(*path) : std::nullopt;
        if (!url) {
            // The message shows base plus path when a path formed, else the literal Error.
            failWithAlert(L("error1") + QLatin1Char(' ') + QString::fromStdString(name) +
                          L("error2") + QLatin1Char(' ') +
                          (path ? m_api.baseUrl() + *path : QStringLiteral("Error")));
            continue;
        }
        // Keyed by index and display name; markPosted() later uses the same index.
        const QPair<int, QString> key(i, identifier);
        if (m_inFlight.contains(key)) continue;
        m_inFlight.insert(key);
        m_api.get(*url, this, [this, i, name, key](std::optional<QByteArray> body) {
            // Removed on every reply, answered or not, so an upload without a Success answer is
            // tried again on a later beat.
            m_inFlight.remove(key);
            if (!body) return;
            const auto reply = PostResponse::decode(*body);
            if (!reply || !reply->response) return;
            if (*reply->response == apiName(ApiProtocol::PostReply::Success)) {
                // Only Success marks the record; an undecodable reply or one without the member
                // leaves it unsent.
                markPosted(i, name);
                return;
            }
            // One alert at most: later failures of uploads already out stay silent.
            if (m_shouldShowAlert) return;
            m_response = *reply->response;
            failWithAlert(m_response);
        });
    }
}

void OverviewModel::markPosted(int index, const std::string& name) {
    std::optional<Value> reply = m_service.getObject(PrefKey::CulpritLog);
    if (!reply || !reply->array()) return;
    Array records = *reply->array();
    // An index past the end, for example because the log has shrunk since the upload began, marks
    // nothing.
    if (index >= int(records.size())) return;
    Value& stored = records[size_t(index)];
    CulpritRecord record = CulpritRecord::from(stored);
    // The list may have changed since the upload began; only the same package is marked.
    if (!stored.dictionary() || record.culprit() != name) return;
    record.setPosted();
    stored = record.toValue();
    // The whole list is written back, so the other records are stored unchanged.
    m_service.setObject(PrefKey::CulpritLog, Value(std::move(records)));
    m_service.synchronize();
}

void OverviewModel::failWithAlert(const QString& message) {
    m_shouldShowAlert = true;
    emit alertRequested(L("failed"), message, L("close"));
}

}  // namespace pellox
