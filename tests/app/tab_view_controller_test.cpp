// The tab shell's styling across appearance changes.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/shell/Theme.h"
#include "app/shell/tabViewController.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

// SetUp creates the application and then sets the light appearance, so every test starts from it.
// The optional lets the ScopedAppearance be built here and later switched through
// appearance->set().
class TabViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        appearance.emplace(Appearance::Light);
    }

    std::optional<ScopedAppearance> appearance;
};

TEST_F(TabViewControllerTest, AnAppearanceChangeRestylesTheBar) {
    tabViewController tabs;
    tabs.addTab(new QLabel, QStringLiteral("One"), QStringLiteral("battery.100"));
    tabs.addTab(new QLabel, QStringLiteral("Two"), QStringLiteral("gearshape.fill"));
    // With two tabs and the light appearance, the bar takes the light systemGray5.
    EXPECT_EQ(tabs.tabBarColor(), Theme::systemGray5(Appearance::Light));

    appearance->set(Appearance::Dark);
    // The bar colour is checked only after the queued events have run, so the restyle shows up
    // only once they have been processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs.tabBarColor(), Theme::systemGray5(Appearance::Dark));

    // In secret mode each restyle draws a new random bar colour.
    ScriptedRandomSource random;
    // Secret mode is on and the random draws come from the scripted source, so the next restyle
    // must give a colour that is neither the previous one nor the light gray.
    ScopedSecretMode secretMode;
    const QColor before = tabs.tabBarColor();
    appearance->set(Appearance::Light);
    QCoreApplication::processEvents();
    EXPECT_NE(tabs.tabBarColor(), before);
    EXPECT_NE(tabs.tabBarColor(), Theme::systemGray5(Appearance::Light));
}

TEST_F(TabViewControllerTest, APresentedScreenCoversTheTabsUntilItCloses) {
    tabViewController tabs;
    tabs.addTab(new QLabel, QStringLiteral("One"), QStringLiteral("battery.100"));
    tabs.show();
    auto* screen = new QLabel(QStringLiteral("policy"));
    tabs.present(screen);
    EXPECT_TRUE(tabs.presenting());
    // Closing the presented screen ends presenting by itself, with no further call on the
    // controller.
    screen->close();
    EXPECT_FALSE(tabs.presenting());
}

}  // namespace
}  // namespace pellox::test
