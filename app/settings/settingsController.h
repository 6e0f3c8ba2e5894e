#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <vector>

#include "app/settings/SettingsLinks.h"
#include "app/settings/SettingsModel.h"
#include "app/shell/Screen.h"

class QScrollArea;
class QVBoxLayout;

namespace pellox {

class ToggleSwitch;

// The settings screen: the three sliders, the OLED and daily-report switches, restart, wipe,
// export, the ways to the privacy policy, the icon picker and the licences, and the link rows
// whose link the build sets. It lays out and paints; the model reads, stores and decides.
class settingsController : public Screen {
    Q_OBJECT
public:
    // The navigations this screen asks for, besides the privacy policy's.
    static constexpr const char* IconPickerSegue = "showAppIcons";
    static constexpr const char* LicensesSegue = "showLicenses";
    // The sliders move in tenths, so that a release between two steps is rounded as the model says.
    static constexpr int SliderSteps = 10;

    // Drawn with the model's app settings, and again whenever they announce "oledMode".
    explicit settingsController(SettingsModel& model, QWidget* parent = nullptr);

    // Loads the values and the credit pictures, as the screen's loading does.
    void viewDidLoad();
    // Shows the values the model read last; done each time it reads them.
    void showValues();

    QScrollArea* scrollArea() const { return m_scrollArea; }
    QSlider* slider(SettingsModel::Slider slider) const { return m_sliders[slider]; }
    QLabel* sliderLabel(SettingsModel::Slider slider) const { return m_sliderLabels[slider]; }
    ToggleSwitch* oledMode() const { return m_oledMode; }
    ToggleSwitch* dailyReportSwitch() const { return m_dailyReportSwitch; }
    QPushButton* restartSpringboard() const { return m_restartSpringboard; }
    QPushButton* clearLogs() const { return m_clearLogs; }
    QPushButton* exportData() const { return m_exportData; }
    QPushButton* privacyPolicy() const { return m_privacyPolicy; }
    QPushButton* appIcon() const { return m_appIcon; }
    QPushButton* licensesButton() const { return m_licensesButton; }
    // A link row's button; nullptr when the build sets no link for it.
    QPushButton* linkRow(SettingsLinks::Link link) const { return m_linkRows[link]; }
    // The picture a row shows (null until one came).
    QPixmap linkPicture(SettingsLinks::Picture picture) const;

    // A slider let go at `position` (in its own units, e.g. hours): rounded, snapped and stored.
    void sliderReleased(SettingsModel::Slider slider, double position);

signals:
    void segueRequested(const QString& identifier);

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;

private:
    // The steps of building the screen, in order: the heading, one card per section, the page
    // that scrolls, and what the rows and the model are wired to.
    QVBoxLayout* buildHeading();
    QVBoxLayout* section(QVBoxLayout* column, const char* titleKey);
    void buildRecorderSection(QVBoxLayout* column);
    void buildDisplaySection(QVBoxLayout* column);
    void buildDataSection(QVBoxLayout* column);
    void buildAppSection(QVBoxLayout* column);
    void buildLinkSection(QVBoxLayout* column);
    void connectRows();
    void connectModel();
    void setSliderText();
    void showPicture(SettingsLinks::Picture picture);
    void restart();
    void clearTheLogs();
    void exportTheData();
    QWidget* sliderRow(SettingsModel::Slider slider, const char* titleKey);
    QWidget* switchRow(ToggleSwitch* toggle, QLabel* label);
    QPushButton* actionRow(const char* titleKey, const char* symbol);
    QPushButton* linkRowFor(SettingsLinks::Link link, const char* titleKey, const char* symbol);

    SettingsModel& m_model;
    QScrollArea* m_scrollArea;
    QLabel* m_heading;
    std::array<QSlider*, SettingsModel::SliderCount> m_sliders{};
    std::array<QLabel*, SettingsModel::SliderCount> m_sliderLabels{};
    ToggleSwitch* m_oledMode;
    QLabel* m_oledModeLabel;
    ToggleSwitch* m_dailyReportSwitch;
    QLabel* m_dailyReportLabel;
    QPushButton* m_restartSpringboard = nullptr;
    QPushButton* m_clearLogs = nullptr;
    QPushButton* m_exportData = nullptr;
    QPushButton* m_privacyPolicy = nullptr;
    QPushButton* m_appIcon = nullptr;
    QPushButton* m_licensesButton = nullptr;
    std::array<QPushButton*, SettingsLinks::LinkCount> m_linkRows{};
    std::array<QLabel*, SettingsLinks::PictureCount> m_pictures{};
    // Everything drawn in the card colour, and every text in the primary text colour.
    std::vector<QWidget*> m_cards;
    std::vector<QLabel*> m_texts;
    std::vector<QLabel*> m_quietTexts;
    std::vector<std::pair<QLabel*, QString>> m_symbols;
    std::vector<QLabel*> m_destructive;
    bool m_snapping = false;
};

}  // namespace pellox
