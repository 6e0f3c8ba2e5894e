// The app settings every screen is drawn with: "oledMode" read afresh, forced, and announced.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/shell/AppSettings.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"

namespace pellox::test {
namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    AppSettingsTest() { application(); }

    FakeService service;
    AppSettings settings{service};
};

// The screens are drawn with the stored "oledMode", read afresh each time, unless it is forced;
// a service that does not answer counts as off.
TEST_F(AppSettingsTest, OledModeIsTheStoredSettingUnlessForced) {
    struct Case {
        const char* what;
        std::optional<bool> stored;
        std::optional<bool> forced;
        bool expected;
    };
    // clang-format off
    const Case cases[] = {
        {"on",         true,         std::nullopt, true},
        {"off",        false,        std::nullopt, false},
        {"no answer",  std::nullopt, std::nullopt, false},
        {"forced on",  false,        true,         true},
        {"forced off", true,         false,        false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.store.clear();
        service.calls.clear();
        if (c.stored) service.put(PrefKey::OledMode, Value(*c.stored));
        settings.forceOledMode(c.forced);
        EXPECT_EQ(settings.oledMode(), c.expected);
        EXPECT_EQ(service.count("getBool:oledMode"), c.forced ? 0u : 1u);
    }
    settings.forceOledMode(std::nullopt);
    service.put(PrefKey::OledMode, Value(true));
    EXPECT_TRUE(settings.oledMode());
}

// A change the app makes is stored first and then announced under its key, so that a screen that
// follows reads the new value.
TEST_F(AppSettingsTest, AChangeIsStoredThenAnnounced) {
    QSignalSpy changed(&settings, &AppSettings::changed);
    bool storedWhenAnnounced = false;
    QObject::connect(&settings, &AppSettings::changed, [&] {
        storedWhenAnnounced = service.stored(PrefKey::OledMode) == Value(true);
    });
    settings.setOledMode(true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("oledMode"));
    EXPECT_TRUE(storedWhenAnnounced);
    EXPECT_TRUE(settings.oledMode());
}

}  // namespace
}  // namespace pellox::test
