// The English texts: every key the app shows has one, and an unknown key shows as itself.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/client/EnglishTexts.h"
#include "app/client/OverviewFigures.h"
#include "app/overview/OverviewModel.h"
#include "app/shell/Localization.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

TEST(LocalizationTest, EveryKeyHasItsEnglishTextAndUnknownKeysShowAsThemselves) {
    application();
    auto english = std::make_unique<Localization::English>();
    ASSERT_TRUE(english->isLoaded());
    for (const char* key : {"discharge",
                            "drainingFromYourDevice",
                            "charge",
                            "chargingYourDevice",
                            "cycles",
                            "timesBeenCharged",
                            "timeLeft",
                            "estimateTillDeath",
                            "timeTillCharged",
                            "unknownState",
                            "unknown",
                            "health",
                            "overallHealth",
                            "great",
                            "good",
                            "poor",
                            "temperature",
                            "temperatureDesc",
                            "idleDetection",
                            "idleWorking",
                            "idleUnavailable",
                            "idleLockedOnly",
                            "failed",
                            "error1",
                            "error2",
                            "close",
                            "tabOverview",
                            "tabAnalysis",
                            "tabSearch",
                            "tabSettings"}) {
        EXPECT_NE(L(key), QString::fromLatin1(key)) << key;
        EXPECT_FALSE(L(key).isEmpty()) << key;
    }
    EXPECT_EQ(L("great"), QStringLiteral("Great"));
    EXPECT_EQ(L("noSuchKey"), QStringLiteral("noSuchKey"));
    // Both sources of English leave with it.
    english.reset();
    EXPECT_EQ(L("great"), QStringLiteral("great"));
    EXPECT_EQ(L("tabSearch"), QStringLiteral("tabSearch"));
}

// pelloxctl prints the overview's figures in English through OverviewFigures::english(); the app
// shows them through its translations. Every text either may show has to read the same in both.
TEST(LocalizationTest, OverviewFiguresReadTheSameInTheAppAndInPelloxctl) {
    application();
    Localization::English english;
    ASSERT_TRUE(english.isLoaded());

    // One refresh per battery state and health word, so that every text of the cards comes up.
    const struct {
        const char* name;
        BatteryState state;
        int current, maxCapacity;
    } cases[] = {
        // clang-format off
        {"unplugged, great", BatteryState::Unplugged,     -300, 3600},
        {"charging, good",   BatteryState::Charging,       300, 3500},
        {"full, poor",       BatteryState::Full,             0, 3000},
        {"state unknown",    BatteryState::NotDetermined,    0, 3600},
        // clang-format on
    };
    OverviewFigures figures;
    std::set<std::string> keys;
    auto compareRow = [&](const OverviewRow& row, const char* when) {
        for (const OverviewText* text : {&row.title, &row.description, &row.value}) {
            EXPECT_EQ(OverviewModel::display(*text).toStdString(), OverviewFigures::english(*text))
                << when << ": " << text->text;
            if (text->isKey) keys.insert(text->text);
        }
    };
    auto compare = [&](const char* when) {
        for (const OverviewRow& row : figures.rows()) compareRow(row, when);
    };
    compare("before the first refresh");
    for (const auto& c : cases) {
        const Value statistics(Array{Value(c.current), Value(12), Value(2000), Value(4000),
                                     Value(c.maxCapacity), Value(3150), Value(4123)});
        ASSERT_TRUE(figures.refresh(statistics, Value(Array{}), c.state)) << c.name;
        compare(c.name);
    }
    // The line under the cards, in every state the host can report.
    for (std::string_view status :
         {IdleDetection::Logind, IdleDetection::ScreenSaver, IdleDetection::Simulated,
          IdleDetection::LockedOnly, IdleDetection::None, IdleDetection::Assumed}) {
        const auto row = OverviewFigures::idleDetection(Value(status));
        ASSERT_TRUE(row) << status;
        compareRow(*row, "idle detection");
    }
    // Every key the cards use has its English in the shared table, and nothing else words it.
    for (const EnglishTexts::Entry& entry : EnglishTexts::all()) {
        EXPECT_TRUE(keys.erase(std::string(entry.key))) << entry.key << " is no card text";
        EXPECT_EQ(L(entry.key).toStdString(), entry.text) << entry.key;
    }
    EXPECT_TRUE(keys.empty()) << *keys.begin() << " has no shared English";
}

}  // namespace
}  // namespace pellox::test
