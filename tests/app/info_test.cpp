// The tweak info screen: its rows from a record and the package index's answer.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "app/lookup/HttpPackageIndex.h"
#include "app/lookup/InfoModel.h"
#include "app/lookup/infoViewController.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/mainCell.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FixtureProcess.h"

namespace pellox::test {
namespace {

// Turns a JSON object into a record. Text that is not a JSON object gives an empty record.
TweakRecord recordOf(const char* json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// A package index that answers every question at once as it was told, and counts icon loads.
class FixedIndex final : public ParcilityParser {
public:
    // The answer every call returns. Success is true, and "Tollen" is the name that shows as the
    // Info row's value.
    depiction answer{QStringLiteral("Ann <ann@example.org>"), QStringLiteral("https://i/x.png"),
                     QStringLiteral("Tollen"), true};
    // Counts fetchDepiction calls, so a test can prove nothing was asked.
    int depictions = 0;
    int iconLoads = 0;
    // Answers at once, with the answer's icon and success flag.
    void fetchIcon(const QString&, QObject*, IconCompletion completion) override {
        completion(answer.Icon, answer.Success);
    }
    // Calls back before returning, so loadDepiction has built the rows by the time it returns.
    void fetchDepiction(const QString&, QObject*, DepictionCompletion completion) override {
        ++depictions;
        completion(answer, answer.Success);
    }
    // Always hands back a 12×12 blue image. Its size tells it apart from a record's own 20×20
    // icon.
    void loadIcon(const QString&, QObject*, ImageCompletion completion) override {
        ++iconLoads;
        QImage image(12, 12, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        completion(image);
    }
};

// clang-format off
struct FlagCase { const char* json; const char* text; const char* warns; };
// clang-format on

TEST(InfoTest, TheRowsTellAuthorNameFlagAndWarnings) {
    application();
    // clang-format off
    const FlagCase cases[] = {
        {R"({"Bundleid": "a", "flag": 2, "warns": 4})",   "This tweak may cause moderate battery drain", "4"},
        {R"({"Bundleid": "a", "flag": 3, "warns": 12})",  "This tweak may cause severe battery drain",   "12"},
        {R"({"Bundleid": "a", "flag": 5})",               "This tweak may cause battery drain",          "0"},
        {R"({"Bundleid": "a"})",                          "This tweak may cause battery drain",          "0"},
        {R"({"Bundleid": "a", "flag": "3", "warns": "2"})", "This tweak may cause battery drain",        "0"},
        {R"({"Bundleid": "a", "flag": 1, "warns": 1})",   "Error",                                       "1"},
        {R"({"Bundleid": "a", "flag": 0})",               "Error",                                       "0"},
        {R"({"Bundleid": "a", "flag": 7})",               "Error",                                       "0"},
    };
    // clang-format on
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.json);
        FixedIndex index;
        // Per the cases: flag 2 and flag 3 read moderate and severe; flag 5, a missing flag or a
        // string flag give the plain warning; flags 0, 1 and 7 give "Error". A numeric warns shows
        // as given, and a missing or string warns shows as "0".
        InfoModel model(index, recordOf(c.json));
        // There are no sections until the depiction has been loaded.
        EXPECT_EQ(model.numberOfSections(), 0);
        model.loadDepiction();
        ASSERT_EQ(model.numberOfSections(), 2);
        const auto& data = model.tableData();
        EXPECT_EQ(data[InfoModel::Titles], (QStringList{"Info", "Warnings"}));
        EXPECT_EQ(data[InfoModel::Descriptions],
                  (QStringList{"This tweak author is Ann <ann@example.org>", c.text}));
        EXPECT_EQ(data[InfoModel::Icons], (QStringList{"info.circle", "magnifyingglass"}));
        // The Info value is the index's name for the tweak. The Warnings value is the warns count.
        EXPECT_EQ(data[InfoModel::Values], (QStringList{"Tollen", c.warns}));
        // The rows are built once, however often asked.
        model.buildTableData();
        EXPECT_EQ(model.tableData()[InfoModel::Titles].size(), 2);
    }
}

TEST(InfoTest, AnUnreachableIndexStillBuildsTheList) {
    application();
    // Nothing answers on port 1 of localhost, so every request fails.
    HttpPackageIndex index(QStringLiteral("http://127.0.0.1:1"));
    InfoModel model(index, recordOf(R"({"Bundleid": "com.a", "flag": 3, "warns": 2})"));
    // The rows arrive asynchronously here, so the test waits for tableChanged.
    QSignalSpy built(&model, &InfoModel::tableChanged);
    model.loadDepiction();
    ASSERT_TRUE(waitUntil([&] { return built.count() > 0; }));
    // When the lookup fails, the author is empty after the fixed prefix, yet the list is still
    // built.
    EXPECT_EQ(model.tableData()[InfoModel::Descriptions][0],
              QStringLiteral("This tweak author is "));
    EXPECT_EQ(model.tableData()[InfoModel::Values][0], QString());
    EXPECT_EQ(model.tableData()[InfoModel::Values][1], QStringLiteral("2"));
    // A failed lookup leaves no image.
    EXPECT_FALSE(model.image().has_value());
}

TEST(InfoTest, AnIndexWithoutDataReadsNoob) {
    application();
    // The fixture answers package.json with an empty JSON object.
    FixtureProcess fixture({{"package.json", std::string("{}")}});
    ASSERT_TRUE(fixture.started());
    HttpPackageIndex index(fixture.baseUrl());
    InfoModel model(index, recordOf(R"({"Bundleid": "com.a", "flag": 2})"));
    QSignalSpy built(&model, &InfoModel::tableChanged);
    model.loadDepiction();
    ASSERT_TRUE(waitUntil([&] { return built.count() > 0; }));
    // An answer without data gives "Noob" both as the author and as the Info value.
    EXPECT_EQ(model.tableData()[InfoModel::Descriptions][0],
              QStringLiteral("This tweak author is Noob"));
    EXPECT_EQ(model.tableData()[InfoModel::Values][0], QStringLiteral("Noob"));
}

// Without a "Bundleid" the model asks the index nothing and builds no rows, and the title stays
// empty.
TEST(InfoTest, ARecordWithoutIdentifierShowsNothingAndAsksNothing) {
    application();
    FixedIndex index;
    InfoModel model(index, recordOf(R"({"flag": 3, "warns": 2})"));
    infoViewController screen(model, nullptr);
    EXPECT_EQ(screen.titleLabel()->text(), QString());
    EXPECT_EQ(model.numberOfSections(), 0);
    EXPECT_EQ(screen.cell(0), nullptr);
    EXPECT_EQ(index.depictions, 0);
    EXPECT_FALSE(screen.imageView()->pixmap().isNull());  // the default icon
}

// The record's own "image" is used as it is. The index is asked for an icon only when
// "imageFailed" is set or no image is given.
TEST(InfoTest, TheSearchScreensIconIsKeptUnlessItFailed) {
    application();
    QImage own(20, 20, QImage::Format_ARGB32);
    own.fill(Qt::red);
    struct Case {
        const char* name;
        TweakRecord record;
        int loads;
        QSize size;
    };
    TweakRecord withImage = recordOf(R"({"Bundleid": "com.a", "flag": 2})");
    // The QImage goes into the record's variant map under "image".
    withImage.insert("image", own);
    TweakRecord failed = withImage;
    failed.insert("imageFailed", QStringLiteral("Noob"));
    // clang-format off
    const Case cases[] = {
        {"own icon",    withImage,                                     0, QSize(20, 20)},
        {"failed icon", failed,                                        1, QSize(12, 12)},
        {"no icon",     recordOf(R"({"Bundleid": "com.a", "flag": 2})"), 1, QSize(12, 12)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedIndex index;
        InfoModel model(index, c.record);
        model.loadDepiction();
        // The icon is loaded either zero times or once.
        EXPECT_EQ(index.iconLoads, c.loads);
        ASSERT_TRUE(model.image().has_value());
        // The size shows which image won: 20×20 is the record's own, 12×12 is the index's.
        EXPECT_EQ(model.image()->size(), c.size);
    }
}

TEST(InfoTest, TheScreenShowsTheRowsInStatisticsCells) {
    application();
    FixedIndex index;
    TweakRecord record = recordOf(R"({"Bundleid": "com.orvane.tollen", "flag": 3, "warns": 9})");
    InfoModel model(index, record);
    // The title comes from the record's "Bundleid".
    infoViewController screen(model, nullptr);
    screen.resize(400, 700);
    screen.show();
    EXPECT_EQ(screen.titleLabel()->text(), QStringLiteral("com.orvane.tollen"));
    ASSERT_NE(screen.cell(1), nullptr);
    EXPECT_EQ(screen.cell(0)->title()->text(), QStringLiteral("Info"));
    EXPECT_EQ(screen.cell(0)->specificValue()->text(), QStringLiteral("Tollen"));
    EXPECT_EQ(screen.cell(0)->icon, QStringLiteral("info.circle"));
    EXPECT_EQ(screen.cell(1)->descriptionText()->text(),
              QStringLiteral("This tweak may cause severe battery drain"));
    EXPECT_EQ(screen.cell(1)->specificValue()->text(), QStringLiteral("9"));
    // The Warnings cell is actually visible once the screen is shown.
    EXPECT_TRUE(screen.cell(1)->isVisible());
    // The record travels unchanged.
    EXPECT_EQ(model.dict(), record);
}

}  // namespace
}  // namespace pellox::test
