// The English texts: every key the app shows has one, and an unknown key shows as itself. The keys
// come from the texts' own sources and from what the app asks for, never from a list of their own.

#include <gtest/gtest.h>

#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/AppWindow.h"
#include "app/client/EnglishTexts.h"
#include "app/client/OverviewFigures.h"
#include "app/overview/OverviewModel.h"
#include "app/shell/Localization.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"

namespace pellox::test {
namespace {

// Every text the app's sources hold, by key: the translation file's and the shared table's.
std::map<std::string, std::string> sourceTexts() {
    std::map<std::string, std::string> texts;
    for (const EnglishTexts::Entry& entry : EnglishTexts::all()) {
        texts.emplace(std::string(entry.key), std::string(entry.text));
    }
    QFile file(QStringLiteral(PELLOX_TRANSLATION_SOURCE));
    if (!file.open(QIODevice::ReadOnly)) return texts;
    QXmlStreamReader xml(&file);
    std::string id;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("message")) {
            id = xml.attributes().value(QLatin1String("id")).toString().toStdString();
        } else if (xml.name() == QLatin1String("translation")) {
            texts.emplace(id, xml.readElementText().toStdString());
        }
    }
    return texts;
}

// Keeps every key the app asks for, and leaves the answer to the translators installed before.
// Only the app looks texts up by key alone; Qt's own texts come with a context.
class RecordingTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* key, const char*, int) const override {
        if (!context && key) keys.insert(key);
        return {};
    }
    bool isEmpty() const override { return false; }
    mutable std::set<std::string> keys;
};

TEST(LocalizationTest, EveryTextOfTheSourcesShowsAndUnknownKeysShowAsThemselves) {
    application();
    const auto texts = sourceTexts();
    ASSERT_GT(texts.size(), EnglishTexts::all().size())
        << "no texts read from the translation file";
    auto english = std::make_unique<Localization::English>();
    ASSERT_TRUE(english->isLoaded());
    for (const auto& [key, text] : texts) {
        EXPECT_EQ(L(key).toStdString(), text) << key;
    }
    EXPECT_EQ(L("noSuchKey"), QStringLiteral("noSuchKey"));
    // Both sources of English leave with it.
    english.reset();
    for (const auto& [key, text] : texts) {
        EXPECT_EQ(L(key).toStdString(), key);
    }
}

TEST(LocalizationTest, EveryKeyTheWindowAsksForHasItsText) {
    application();
    Localization::English english;
    RecordingTranslator recording;
    QCoreApplication::installTranslator(&recording);
    FakeService service;
    AppWindow::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.presentSegues = false;
    {
        AppWindow window(service, options);
        window.overviewModel().stopTimer();
        window.show();
        QCoreApplication::processEvents();
    }
    QCoreApplication::removeTranslator(&recording);
    const auto texts = sourceTexts();
    EXPECT_GT(recording.keys.size(), 10u);
    for (const std::string& key : recording.keys) {
        EXPECT_TRUE(texts.count(key)) << key << " has no text";
    }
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
    // What shows in place of the cards on a machine without a system battery.
    ASSERT_TRUE(figures.refresh(std::nullopt, std::nullopt, BatteryCondition::absent()));
    ASSERT_TRUE(figures.noBattery());
    const NoBatteryNotice& notice = *figures.noBattery();
    compareRow(OverviewRow{notice.title, notice.text, "", notice.stillShown, ""}, "no battery");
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
