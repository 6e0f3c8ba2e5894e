// The theme's colours: OLED mode, secret mode, and the random colour's formula.

#include <gtest/gtest.h>

#include "app/shell/Theme.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(ThemeTest, OledModeBlackensOnlyTheDarkBackground) {
    const DynamicColor oled = Theme::screenBackgroundColor(true);
    const DynamicColor plain = Theme::screenBackgroundColor(false);
    EXPECT_EQ(oled.dark, QColor(Qt::black));
    EXPECT_EQ(plain.dark, Theme::systemGray6(Appearance::Dark));
    EXPECT_EQ(oled.light, Theme::systemGray6(Appearance::Light));
    EXPECT_EQ(plain.light, Theme::systemGray6(Appearance::Light));
}

TEST_F(ThemeTest, SecretModeRandomisesEveryThemedColourButNotTheAccent) {
    ScriptedRandomSource random;
    const QColor accent = Theme::accentColor();
    ScopedSecretMode secretMode;
    const DynamicColor a = Theme::screenBackgroundColor(true);
    const DynamicColor b = Theme::cardBackgroundColor();
    const DynamicColor c = Theme::primaryTextColor();
    EXPECT_EQ(a.light, a.dark);
    EXPECT_NE(a.dark, QColor(Qt::black));
    EXPECT_NE(a.light, b.light);
    EXPECT_NE(b.light, c.light);
    EXPECT_EQ(Theme::accentColor(), accent);
}

// Hue from the first draw's low 8 bits, saturation and brightness from the low 7 bits of the next
// two, each over 256, the last two lifted by a half.
TEST_F(ThemeTest, RandomColorTakesItsComponentsFromThreeDraws) {
    struct Case {
        const char* what;
        std::vector<quint32> draws;
        double hue, saturation, brightness;
    };
    // clang-format off
    const Case cases[] = {
        {"all zero",          {0, 0, 0},                            0.0,         0.5,        0.5},
        {"largest",           {255, 127, 127},                      255 / 256.0, 0.99609375, 0.99609375},
        {"high bits ignored", {0xFFFFFF00, 0xFFFFFF80, 0xFFFFFF80}, 0.0,         0.5,        0.5},
        {"in order",          {64, 32, 96},                         0.25,        0.625,      0.875},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRandomSource random(c.draws);
        const QColor color = Theme::randomColor();
        EXPECT_NEAR(color.hsvHueF(), c.hue, 1e-4);
        EXPECT_NEAR(color.hsvSaturationF(), c.saturation, 1e-4);
        EXPECT_NEAR(color.valueF(), c.brightness, 1e-4);
        EXPECT_EQ(color.alphaF(), 1.0f);
    }
}

}  // namespace
}  // namespace pellox::test
