// Every screen renders in light, dark and OLED mode, and the modes differ where they should.

#include <gtest/gtest.h>

#include <QImage>

#include "app/shell/AppDelegate.h"
#include "app/shell/Screenshots.h"
#include "common/PreferenceKeys.h"
#include "platform/ManualClock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"

namespace pellox::test {
namespace {

TEST(ScreenshotsTest, EveryScreenIsWrittenInEachAppearance) {
    application();
    FakeService service;
    service.statistics = Value(Array{Value(-420), Value(112), Value(2100), Value(4000), Value(3700),
                                     Value(3150), Value(4123)});
    TempDir folder;
    AppWindow::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.batteryState = [] { return BatteryState::Unplugged; };
    ASSERT_EQ(Screenshots::render(service, options, QString::fromStdString(folder.path())), 0);

    for (const char* screen : {"overview", "analysis", "search", "settings"}) {
        for (const char* mode : {"light", "dark", "oled"}) {
            const auto file = folder / (std::string(screen) + "-" + mode + ".png");
            EXPECT_FALSE(QImage(QString::fromStdString(file)).isNull()) << file;
        }
    }
    // The screen's background, just inside its top-left corner.
    auto corner = [&](const char* mode) {
        QImage image(QString::fromStdString(folder / (std::string("overview-") + mode + ".png")));
        return image.pixelColor(3, 3);
    };
    EXPECT_EQ(corner("oled"), QColor(Qt::black));
    EXPECT_NE(corner("dark"), QColor(Qt::black));
    EXPECT_GT(corner("light").lightness(), 200);
    EXPECT_EQ(service.count("setObject:TimeLastOpened"), 0u);
}

TEST(AppDelegateTest, LaunchRecordsTheTimeThroughTheService) {
    application();
    FakeService service;
    ManualClock clock;
    AppDelegate::didFinishLaunching(service, clock);
    ASSERT_EQ(service.count("setObject:TimeLastOpened"), 1u);
    EXPECT_EQ(service.store[std::string(PrefKey::TimeLastOpened)], Value(clock.now()));
}

}  // namespace
}  // namespace pellox::test
