#include "app/settings/SettingsModel.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <cmath>

#include "app/client/ExportText.h"
#include "app/client/pelloxServerController.h"
#include "app/net/ReplyGuard.h"
#include "app/shell/AppSettings.h"
#include "app/shell/UrlOpener.h"
#include "common/PreferenceKeys.h"

namespace pellox {

namespace {

struct SliderSetting {
    std::string_view key;
    int defaultValue;
    SettingsModel::SliderRange range;
};

// clang-format off
constexpr std::array<SliderSetting, SettingsModel::SliderCount> Sliders = {{
    {PrefKey::AverageTimeSlider, 4,   {1, 24}},
    {PrefKey::DrainSensitivity,  125, {1, 500}},
    {PrefKey::BarCount,          5,   {1, 20}},
}};
// clang-format on

// The window the recorder falls back to as well when nothing is stored: six hours, although the
// slider then shows 4.
constexpr std::int32_t DefaultAverageSeconds = 21600;
constexpr std::int32_t SecondsPerHour = 3600;

double number(const std::optional<Value>& reply) {
    if (!reply) return 0;
    if (const auto* i = reply->integer()) return double(*i);
    if (const auto* r = reply->real()) return std::isfinite(*r) ? *r : 0;
    if (const auto* b = reply->boolean()) return *b ? 1 : 0;
    return 0;
}

}  // namespace

SettingsModel::SliderRange SettingsModel::range(Slider slider) {
    return Sliders[slider].range;
}

SettingsModel::SettingsModel(pelloxServerController& service, SettingsLinks links,
                             AppSettings* appSettings, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_links(std::move(links)),
      m_appSettings(appSettings ? appSettings : new AppSettings(service, this)) {
    m_network.setAutoDeleteReplies(false);
}

void SettingsModel::loadValues(bool writeDefaults) {
    for (int s = 0; s < SliderCount; ++s) {
        const SliderSetting& setting = Sliders[size_t(s)];
        const double stored = number(m_service.getInteger(setting.key));
        if (stored == 0) {
            m_sliders[size_t(s)] = setting.defaultValue;
            if (!writeDefaults) continue;
            if (s == AverageTime) {
                m_service.setInteger(PrefKey::AverageTime, DefaultAverageSeconds);
            } else {
                m_service.setInteger(setting.key, setting.defaultValue);
            }
        } else {
            m_sliders[size_t(s)] = stored;
        }
    }
    m_dailyReport = m_service.getBool(PrefKey::DailyReport);
    emit valuesChanged();
}

QString SettingsModel::sliderText(Slider slider, double value) {
    // The fraction is dropped, as a whole-number conversion does.
    const auto whole = qint64(std::trunc(value));
    switch (slider) {
        case AverageTime:
            return QString::number(whole) + QLatin1Char('H');
        case Sensitivity:
            return QString::number(whole) + QLatin1Char('%');
        default:
            return QString::number(whole);
    }
}

int SettingsModel::roundHalfAwayFromZero(double value) {
    return int(std::round(value));
}

int SettingsModel::sliderMoved(Slider slider, double position) {
    const int rounded = roundHalfAwayFromZero(position);
    m_sliders[slider] = rounded;
    emit valuesChanged();
    m_service.setInteger(Sliders[slider].key, rounded);
    if (slider == AverageTime) m_service.setInteger(PrefKey::AverageTime, rounded * SecondsPerHour);
    m_service.synchronize();
    return rounded;
}

bool SettingsModel::oledMode() const {
    // The switch shows what is stored, even while the screens are drawn with a forced value.
    return m_service.getBool(PrefKey::OledMode);
}

void SettingsModel::setOledMode(bool on) {
    m_appSettings->setOledMode(on);
    m_service.synchronize();
}

void SettingsModel::setDailyReport(bool on) {
    m_service.setBool(PrefKey::DailyReport, on ? 1 : 0);
    m_dailyReport = on;
    m_service.synchronize();
}

void SettingsModel::respring() {
    m_service.respring();
}

void SettingsModel::clearTheLog() {
    m_service.clearTheLog();
    // The service takes its messages in order: what is read now is read after the wipe, or, with
    // the host already gone for its restart, not at all, which shows the defaults too. Nothing is
    // written back: a default sent now could reach the store before the host ends, and outlive
    // the wipe.
    loadValues(false);
    emit logsCleared();
}

QString SettingsModel::exportText() {
    const auto drains = m_service.getObject(PrefKey::DrainAvarageLog);
    const auto culprits = m_service.getObject(PrefKey::CulpritLog);
    const auto tweaks = m_service.getObject(PrefKey::TweakList);
    const auto changes = m_service.getObject(PrefKey::ChangeLog);
    const auto rises = m_service.getObject(PrefKey::RiseLog);
    const auto sleeps = m_service.getObject(PrefKey::SleepLog);
    return QString::fromStdString(
        buildExportText(drains, culprits, tweaks, changes, rises, sleeps));
}

void SettingsModel::openLink(SettingsLinks::Link link) {
    if (const std::optional<QUrl> url = m_links.link(link)) UrlOpener::shared().open(*url);
}

void SettingsModel::loadCreditPictures() {
    m_pictures = {};
    m_loadingPictures = true;
    fetchPicture(0, ++m_pictureRun);
}

void SettingsModel::finishPictures() {
    m_loadingPictures = false;
    emit picturesFinished();
}

void SettingsModel::fetchPicture(int index, quint64 run) {
    while (index < SettingsLinks::PictureCount && !m_links.picture(SettingsLinks::Picture(index))) {
        ++index;
    }
    if (index >= SettingsLinks::PictureCount) {
        finishPictures();
        return;
    }
    const QUrl url = *m_links.picture(SettingsLinks::Picture(index));
    QNetworkRequest request(url);
    request.setTransferTimeout(PictureTimeoutMs);
    ReplyGuard::setPolicy(request);
    QNetworkReply* reply = m_network.get(request);
    ReplyGuard::watch(reply, url, MaxPictureBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, index, run] {
        reply->deleteLater();
        if (run != m_pictureRun) return;
        const std::optional<QByteArray> body = ReplyGuard::body(reply, MaxPictureBytes);
        // A status other than success is a failed download as much as no answer is, and so is a
        // body cut short of the length the server announced.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool cut = body && length.isValid() && length.toLongLong() != body->size();
        if (!body || cut || status < 200 || status > 299) {
            finishPictures();
            return;
        }
        m_pictures[size_t(index)] = QImage::fromData(*body);
        emit pictureLoaded(SettingsLinks::Picture(index));
        fetchPicture(index + 1, run);
    });
}

}  // namespace pellox
