// The theme's colours: OLED mode, secret mode, a silent service, and the random colour's range.

#include <gtest/gtest.h>

#include "app/shell/Theme.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"

namespace pellox::test {
namespace {

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    void TearDown() override { Theme::setSecretMode(false); }
    FakeService service;
};

TEST_F(ThemeTest, OledModeBlackensOnlyTheDarkBackground) {
    struct Case {
        std::optional<bool> oled;  // absent: the service has no answer for the key
        QColor dark;
    };
    for (const Case& c : {Case{true, Qt::black}, Case{false, Theme::systemGray6(Appearance::Dark)},
                          Case{std::nullopt, Theme::systemGray6(Appearance::Dark)}}) {
        service.store.clear();
        if (c.oled) service.store[std::string(PrefKey::OledMode)] = Value(*c.oled);
        const DynamicColor background = Theme::screenBackgroundColor(service);
        EXPECT_EQ(background.dark, c.dark);
        EXPECT_EQ(background.light, Theme::systemGray6(Appearance::Light));
    }
}

TEST_F(ThemeTest, SecretModeRandomisesEveryThemedColourButNotTheAccent) {
    Theme::setSecretMode(true);
    service.store[std::string(PrefKey::OledMode)] = Value(true);
    const DynamicColor a = Theme::screenBackgroundColor(service);
    const DynamicColor b = Theme::cardBackgroundColor();
    const DynamicColor c = Theme::primaryTextColor();
    EXPECT_EQ(service.count("getBool:oledMode"), 0u);
    EXPECT_EQ(a.light, a.dark);
    EXPECT_FALSE(a.light == b.light && b.light == c.light);
    EXPECT_EQ(Theme::accentColor(), QColor::fromRgbF(0.75f, 0.56f, 0.83f));
}

TEST_F(ThemeTest, RandomColoursStayInTheirRange) {
    for (int i = 0; i < 200; ++i) {
        const QColor colour = Theme::randomColor().toHsv();
        EXPECT_LT(colour.hsvHueF(), 1.0f);
        EXPECT_GE(colour.hsvSaturationF(), 0.499f);
        EXPECT_GE(colour.valueF(), 0.499f);
        EXPECT_EQ(colour.alphaF(), 1.0f);
    }
}

}  // namespace
}  // namespace pellox::test
