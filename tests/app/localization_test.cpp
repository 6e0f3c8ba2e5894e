// The English texts: every key the app shows has one, and an unknown key shows as itself.

#include <gtest/gtest.h>

#include <QTranslator>

#include "app/shell/Localization.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

TEST(LocalizationTest, EveryKeyHasItsEnglishTextAndUnknownKeysShowAsThemselves) {
    QApplication& app = application();
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/pellox_en.qm")));
    app.installTranslator(&english);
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
    app.removeTranslator(&english);
}

}  // namespace
}  // namespace pellox::test
