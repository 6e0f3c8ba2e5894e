#pragma once

#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "app/settings/SettingsLinks.h"

namespace pellox {

class AppSettings;
class pelloxServerController;

// The settings screen's rules, without any widget: the three sliders with their stored values,
// defaults and labels, the two switches, restart and wipe, the export text, the link rows and the
// credit pictures. Every value is read and written through the battery service. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    enum Slider { AverageTime, Sensitivity, BarCount, SliderCount };
    struct SliderRange {
        int minimum;
        int maximum;
    };
    // Averaging period 1 to 24 hours, sensitivity 1 to 500 %, bars 1 to 20.
    static SliderRange range(Slider slider);
    // The navigation to the privacy policy screen.
    static constexpr const char* PrivacyPolicySegue = "fromSettingsPolicy";
    // Downloads of a credit picture larger than this are refused.
    static constexpr qint64 MaxPictureBytes = 4 * 1024 * 1024;
    static constexpr int PictureTimeoutMs = 60000;

    // "oledMode" is read and written through `appSettings`, which outlives the model; without
    // one, through settings of the model's own over `service`.
    SettingsModel(pelloxServerController& service, SettingsLinks links,
                  AppSettings* appSettings = nullptr, QObject* parent = nullptr);

    // The app settings the screen is drawn with; they announce the "oledMode" switch's change.
    AppSettings& appSettings() const { return *m_appSettings; }

    // Reads the stored values; a slider whose value reads 0 shows its default and, unless
    // `writeDefaults` is false, has the default written (for the averaging period "AverageTime" =
    // 21600, while "averageTimeSlider" stays unwritten). Reads the daily-report switch (false when
    // absent); "oledMode" is read when asked.
    void loadValues(bool writeDefaults = true);
    double sliderValue(Slider slider) const { return m_sliders[slider]; }
    bool oledMode() const;
    bool dailyReport() const { return m_dailyReport; }
    // A slider's label for `value`, its fraction dropped: "4H", "125%", "5".
    static QString sliderText(Slider slider, double value);
    // The nearest whole number, halves away from zero (2.5 gives 3, -2.5 gives -3).
    static int roundHalfAwayFromZero(double value);

    // The slider let go at `position`: rounded, shown, stored ("averageTimeSlider" and
    // "AverageTime" = hours × 3600 for the averaging period), then synchronised. Gives the rounded
    // value, which the slider snaps to. A 0 is sent like any value; the service keeps the old one.
    int sliderMoved(Slider slider, double position);
    // Stores "oledMode" (the app settings announce it), then synchronises.
    void setOledMode(bool on);
    // Stores "DailyReport", then synchronises.
    void setDailyReport(bool on);
    // The service restarts the host ("respring").
    void respring();
    // The service wipes every stored value and restarts the host; the values are read again at
    // once (what was wiped shows its default), and logsCleared tells the other screens.
    void clearTheLog();

    // The one-line export of the stored logs and package list, as pelloxctl export prints it.
    QString exportText();

    const SettingsLinks& links() const { return m_links; }
    // Whether the row's link is set: a row without one is not shown.
    bool hasLink(SettingsLinks::Link link) const { return m_links.link(link).has_value(); }
    // Opens the row's link in the desktop's browser or mail program; nothing when it is not set.
    void openLink(SettingsLinks::Link link);

    // Fetches the credit rows' pictures one after another: a row without a valid address is
    // passed over; a download that fails stops the rest. Each picture that comes is announced with
    // pictureLoaded (a null image when the bytes are no picture). Starting again drops a run that
    // is still going.
    void loadCreditPictures();
    bool loadingPictures() const { return m_loadingPictures; }
    std::optional<QImage> picture(SettingsLinks::Picture picture) const {
        return m_pictures[picture];
    }

signals:
    void valuesChanged();
    // Every setting and log was wiped: each screen reads again what it shows.
    void logsCleared();
    void pictureLoaded(SettingsLinks::Picture picture);
    void picturesFinished();

private:
    void fetchPicture(int index, quint64 run);
    void finishPictures();

    pelloxServerController& m_service;
    SettingsLinks m_links;
    AppSettings* m_appSettings;
    std::array<double, SliderCount> m_sliders{};
    bool m_dailyReport = false;
    QNetworkAccessManager m_network;
    std::array<std::optional<QImage>, SettingsLinks::PictureCount> m_pictures;
    bool m_loadingPictures = false;
    quint64 m_pictureRun = 0;
};

}  // namespace pellox
