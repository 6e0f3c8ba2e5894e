// The drain graph, checked on the scene it builds from the average log the service holds.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPropertyAnimation>
#include <chrono>

#include "app/analysis/DrainBars.h"
#include "app/analysis/drainGraphView.h"
#include "app/shell/Localization.h"
#include "app/shell/Theme.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"

namespace pellox::test {
namespace {

// Builds the instant from local wall-clock fields, so captions formatted in local time read back
// the same hour and date in any time zone.
DateTime localDate(int year, int month, int day, int hour, int minute) {
    const QDateTime local(QDate(year, month, day), QTime(hour, minute));
    return DateTime(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// One log entry always has a "drain" key, and a "time" key only when a time is given, so tests can
// build entries without a date.
Value average(Value drain, std::optional<DateTime> time) {
    Dictionary entry{{"drain", std::move(drain)}};
    if (time) entry.emplace("time", Value(*time));
    return Value(std::move(entry));
}

// A log of averages with these drains, six hours apart, oldest first.
Value log(const std::vector<std::int64_t>& drains) {
    Array entries;
    for (std::size_t i = 0; i < drains.size(); ++i) {
        // Entry i falls on day 1 + i/4 at hour (i%4)*6, minute 5; for example, i = 5 gives 2 March
        // at 06:05.
        entries.push_back(
            average(Value(drains[i]), localDate(2021, 3, 1 + int(i / 4), int(i % 4) * 6, 5)));
    }
    return Value(std::move(entries));
}

// Each node of the scene, depth first, as one line: kind, scene position, shape, fill, opacity.
void describe(const QGraphicsItem* item, QStringList& out) {
    const QPointF at = item->scenePos();
    // Position and opacity start every line, so a lit and an unlit segment at the same place still
    // read differently.
    QString line = QStringLiteral("%1,%2 o%3 ").arg(at.x()).arg(at.y()).arg(item->opacity());
    if (auto* segment = dynamic_cast<const BarSegment*>(item)) {
        const QRectF r = segment->rect();
        line += QStringLiteral("segment %1,%2 %3x%4 %5")
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height())
                    .arg(segment->fill().name(QColor::HexArgb));
    } else if (auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) {
        line +=
            QStringLiteral("text %1 %2").arg(text->toPlainText(), text->defaultTextColor().name());
    } else {
        line += QStringLiteral("group");
    }
    out << line;
    // Children are walked in childItems() order right after their parent, which gives the
    // depth-first listing.
    for (const QGraphicsItem* child : item->childItems()) describe(child, out);
}

QStringList describe(const drainGraphView& view) {
    QStringList out;
    for (const QGraphicsItem* item : view.scene()->items(Qt::AscendingOrder)) {
        // Only parentless items start a walk, because describe already visits every child;
        // starting from each item would list children more than once.
        if (!item->parentItem()) describe(item, out);
    }
    return out;
}

// The lit segments of each bar on the scene, as counts; -1 for a bar whose lit segments are not
// its top ones.
std::vector<int> litOnScene(const drainGraphView& view) {
    std::vector<int> lit;
    for (const QGraphicsItem* column : view.barsGroup()->childItems()) {
        int count = 0;
        bool topOnly = true;
        const QList<QGraphicsItem*> segments = column->childItems();
        for (int j = 0; j < segments.size(); ++j) {
            // A segment counts as lit only at full opacity.
            const bool on = segments[j]->opacity() == 1.0;
            // Segments are checked top first. A lit segment after an unlit one marks the bar -1:
            // with opacities 1, 0, 1, the third has j = 2 but count = 1.
            if (on && j != count) topOnly = false;
            count += on;
        }
        lit.push_back(topOnly ? count : -1);
    }
    return lit;
}

class DrainGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        // Dark is set before the view is made, so the first play draws white text and white unlit
        // segments.
        appearance.emplace(Appearance::Dark);
        view = std::make_unique<drainGraphView>(service);
        view->resize(400, 380);
    }

    // Declared before service and view, so the view is destroyed first, then the service, then the
    // appearance.
    std::optional<ScopedAppearance> appearance;
    FakeService service;
    std::unique_ptr<drainGraphView> view;
};

struct BarCase {
    const char* name;
    std::vector<std::int64_t> drains;
    std::optional<std::int64_t> barCount;
    std::vector<int> lit;
    const char* firstLines;  // each caption's first line, joined by "|"
};

// Lit counts follow each drain's magnitude times the factor in the case name, over 100, rounded
// and capped at 10. With largest 500 and factor 2.0, 500 gives 10, -125 gives 2.5 which rounds to
// 3, and 24 gives 0.48 which rounds to 0. With no count, or a count of zero or less, the last five
// averages are drawn.
TEST_F(DrainGraphTest, BarsAreTheLatestAveragesScaledToTheLargest) {
    // clang-format off
    const BarCase cases[] = {
        {"8 records, no count",     {100, 200, 300, 400, 500, 600, 700, 800}, std::nullopt, {4, 5, 6, 7, 8}, "400mA|500mA|600mA|700mA|800mA"},
        {"3 records, count 10",     {-100, -200, -300},                     10,           {2, 4, 6},        "-100mA|-200mA|-300mA"},
        {"10 records, count 3",     {1, 2, 3, 4, 5, 6, 7, 800, 900, 1000},  3,            {8, 9, 10},       "800mA|900mA|1000mA"},
        {"count 0 counts as none",  {1, 2, 3, 4, 5, 6},                     0,            {0, 0, 0, 0, 0},  "2mA|3mA|4mA|5mA|6mA"},
        {"count -2 counts as none", {1, 2, 3, 4, 5, 6},                     -2,           {0, 0, 0, 0, 0},  "2mA|3mA|4mA|5mA|6mA"},
        {"all drains 0",            {0, 0, 0},                              std::nullopt, {0, 0, 0},        "0mA|0mA|0mA"},
        {"largest 250: 4.0",        {250, 13, 12},                          std::nullopt, {10, 1, 0},       "250mA|13mA|12mA"},
        {"largest 500: 2.0",        {500, -125, 24},                        std::nullopt, {10, 3, 0},       "500mA|-125mA|24mA"},
        {"largest 750: 1.5",        {-750, 100, 30},                        std::nullopt, {10, 2, 0},       "-750mA|100mA|30mA"},
        {"largest 251: 2.0",        {251, 25, -75},                         std::nullopt, {5, 1, 2},        "251mA|25mA|-75mA"},
        {"negative drains",         {-300, -150},                           std::nullopt, {6, 3},           "-300mA|-150mA"},
        {"more than 10 segments",   {2000, 450, -1050},                     std::nullopt, {10, 5, 10},      "2000mA|450mA|-1050mA"},
    };
    // clang-format on
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is cleared each round so that a bar count from an earlier case does not
        // linger.
        service.store.clear();
        service.put(PrefKey::DrainAvarageLog, log(c.drains));
        if (c.barCount) service.put(PrefKey::BarCount, Value(*c.barCount));
        // The same view is played for every case, so play must read the log and the count afresh
        // each time.
        view->play();
        EXPECT_EQ(view->titleText(), L("averageBatteryDrain"));
        EXPECT_EQ(view->barsCount(), int(c.lit.size()));
        EXPECT_EQ(view->barsValues(), c.lit);
        EXPECT_EQ(litOnScene(*view), c.lit);
        QStringList firstLines;
        for (const QString& caption : view->barsCaptions())
            firstLines << caption.section('\n', 0, 0);
        // Each dated caption's first line ends in a space before its line break, as in "-312mA ",
        // so the expected string gets that space before each "|" and at the end.
        EXPECT_EQ(firstLines.join('|'), QString::fromLatin1(c.firstLines).replace("|", " |") + " ");
        int animated = 0;
        // One animation per lit segment: for the first case, 4 + 5 + 6 + 7 + 8 = 30.
        for (int value : c.lit) animated += value;
        EXPECT_EQ(int(view->animations().size()), animated);
    }
}

// A history kept for years is not fetched to draw a few bars: only the newest averages drawn.
TEST_F(DrainGraphTest, OnlyTheAveragesDrawnAreFetched) {
    // Of 10,003 averages only the newest three are drawn: -200, -300 and -400, largest 400, scaled
    // by 2.0 to 4, 6 and 8.
    std::vector<std::int64_t> drains(10'000, -100);
    drains.insert(drains.end(), {-200, -300, -400});
    service.put(PrefKey::DrainAvarageLog, log(drains));
    service.put(PrefKey::BarCount, Value(3));
    view->play();
    EXPECT_EQ(view->barsValues(), (std::vector<int>{4, 6, 8}));
    // The log is read only through the newest-entries call, twice, and never as one whole object.
    EXPECT_EQ(service.count("getNewest:DrainAvarageLog"), 2u);
    EXPECT_EQ(service.count("getObject:DrainAvarageLog"), 0u);
}

TEST_F(DrainGraphTest, CaptionsGiveDrainTimeAndDateInLocalTime) {
    // A caption is the drain in mA, then the local time as HH:mm, then day/month as dd/MM, each
    // after a line break set off by spaces.
    EXPECT_EQ(DrainBars::caption(-312, localDate(2021, 3, 21, 14, 5)),
              QStringLiteral("-312mA \n 14:05 \n 21/03"));
    EXPECT_EQ(DrainBars::caption(7, localDate(2021, 12, 1, 0, 0)),
              QStringLiteral("7mA \n 00:00 \n 01/12"));
    // Without a date, the drain alone; without a drain, 0 mA.
    Array entries{average(Value(-312), std::nullopt),
                  average(Value("x"), localDate(2021, 3, 21, 9, 30)), Value(Dictionary{})};
    // Three entries: a drain with no time, a drain that is not a number but has a time, and an
    // empty dictionary.
    service.put(PrefKey::DrainAvarageLog, Value(entries));
    view->play();
    // Without a time the caption is the drain alone; a drain that is missing or not a number reads
    // as 0 mA.
    EXPECT_EQ(view->barsCaptions(), (QStringList{"-312mA", "0mA \n 09:30 \n 21/03", "0mA"}));
    // Largest 312 scales by 2.0, so -312 lights 6.24, which rounds to 6 segments; the two zero
    // drains light none.
    EXPECT_EQ(view->barsValues(), (std::vector<int>{6, 0, 0}));
}

TEST_F(DrainGraphTest, AnEmptyLogShowsOneBarWithTheEmoji) {
    // An empty list, a value that is not a list, and a list holding no dictionaries all count as
    // no averages.
    const Value empties[] = {Value(Array{}), Value(std::string("not a list")),
                             Value(Array{Value(1), Value(std::string("x"))})};
    for (const Value& empty : empties) {
        SCOPED_TRACE(describe(empty));
        service.put(PrefKey::DrainAvarageLog, empty);
        view->play();
        EXPECT_EQ(view->titleText(), L("noAveragesYet"));
        // With no averages, a single bar with one lit segment is drawn, captioned with the emoji.
        EXPECT_EQ(view->barsCount(), 1);
        EXPECT_EQ(view->barsValues(), std::vector<int>{1});
        EXPECT_EQ(view->barsCaptions(), QStringList{QString::fromUtf8("\xF0\x9F\x98\x90")});
        EXPECT_EQ(litOnScene(*view), std::vector<int>{1});
        auto* top = static_cast<BarSegment*>(
            view->barsGroup()->childItems()[0]->childItems()[0]->toGraphicsObject());
        EXPECT_EQ(top->fill(), QColor(0xA7, 0x78, 0xD5));
        // The bar count is never read when there is nothing to draw.
        EXPECT_EQ(service.count("getInteger:BarCount"), 0u);
    }
    // Once averages are there, the next play shows them.
    service.put(PrefKey::DrainAvarageLog, log({-120, -240}));
    // The same view recovers on the next play: -120 and -240, largest 240 scaled by 4.0, give 4.8
    // and 9.6, which round to 5 and 10.
    view->play();
    EXPECT_EQ(view->titleText(), L("averageBatteryDrain"));
    EXPECT_EQ(view->barsValues(), (std::vector<int>{5, 10}));
}

TEST_F(DrainGraphTest, TheSceneHasItsGeometryColoursAndDrawingOrder) {
    service.put(PrefKey::DrainAvarageLog, log({-100}));
    // One average of -100: largest 100 scales by 4.0, so 4 of its 10 segments are lit.
    view->play();
    const QList<QGraphicsItem*> roots = [&] {
        QList<QGraphicsItem*> top;
        for (QGraphicsItem* item : view->scene()->items()) {
            if (!item->parentItem()) top << item;
        }
        return top;
    }();
    ASSERT_EQ(roots.size(), 1);
    // Title, lit layer, unlit layer, captions: later children draw over earlier ones.
    const QList<QGraphicsItem*> layers = roots[0]->childItems();
    ASSERT_EQ(layers.size(), 4);
    auto* title = dynamic_cast<QGraphicsTextItem*>(layers[0]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->toPlainText(), L("averageBatteryDrain"));
    EXPECT_EQ(title->defaultTextColor(), QColor(Qt::white));
    EXPECT_EQ(title->font().pixelSize(), 24);
    // The title is centred across the 400-wide view at y = 30.
    EXPECT_NEAR(title->sceneBoundingRect().center().x(), 200, 0.5);
    EXPECT_NEAR(title->sceneBoundingRect().center().y(), 30, 0.5);
    EXPECT_EQ(layers[1], view->barsGroup());
    EXPECT_EQ(layers[3], view->captionsGroup());
    // The unlit layer comes after the lit layer in ascending stacking order, so it draws above it.
    EXPECT_GT(view->scene()->items(Qt::AscendingOrder).indexOf(layers[2]),
              view->scene()->items(Qt::AscendingOrder).indexOf(layers[1]));

    // One bar: 40 wide, centred on the middle; segments 10 high every 20 from y = 90.
    for (QGraphicsItem* layer : {layers[1], layers[2]}) {
        const bool unlit = layer == layers[2];
        ASSERT_EQ(layer->childItems().size(), 1);
        const QList<QGraphicsItem*> segments = layer->childItems()[0]->childItems();
        ASSERT_EQ(segments.size(), 10);
        for (int j = 0; j < 10; ++j) {
            SCOPED_TRACE(j);
            auto* segment = static_cast<BarSegment*>(segments[j]->toGraphicsObject());
            // The single bar sits at x = (400 - 40) / 2 = 180, and segment j at y = 90 + 20j, so
            // the tenth segment ends at 280.
            EXPECT_EQ(segment->sceneBoundingRect(), QRectF(180, 90 + 20 * j, 40, 10));
            EXPECT_EQ(
                segment->fill().rgb(),
                unlit ? qRgb(255, 255, 255) : drainGraphView::barSegmentColors[size_t(j)].rgb());
            EXPECT_NEAR(segment->fill().alphaF(), unlit ? 0.1 : 1.0, 0.001);
            // Every segment of the unlit layer is fully opaque; in the lit layer only the top four
            // are, matching the 4 lit segments.
            EXPECT_EQ(segment->opacity(), unlit || j < 4 ? 1.0 : 0.0);
        }
    }
    EXPECT_EQ(drainGraphView::barSegmentColors[9], QColor(0xCC, 0x37, 0x91));
    ASSERT_EQ(view->captionsGroup()->childItems().size(), 1);
    const QRectF caption = view->captionsGroup()->childItems()[0]->sceneBoundingRect();
    EXPECT_NEAR(caption.center().x(), 200, 0.5);
    EXPECT_NEAR(caption.top(), 300, 0.5);

    // In the light appearance: black texts and grey unlit segments.
    appearance->set(Appearance::Light);
    // Switching to light and playing again rebuilds the scene with black captions and unlit
    // segments of grey 120 at 10 % alpha.
    view->play();
    EXPECT_EQ(
        static_cast<QGraphicsTextItem*>(view->captionsGroup()->childItems()[0])->defaultTextColor(),
        QColor(Qt::black));
    EXPECT_EQ(view->unlitSegmentColor().rgb(), qRgb(120, 120, 120));
    EXPECT_NEAR(view->unlitSegmentColor().alphaF(), 0.1, 0.001);
}

TEST_F(DrainGraphTest, BarsSitSixtyFiveApartAroundTheMiddle) {
    service.put(PrefKey::DrainAvarageLog, log({-100, -200, -300}));
    // Three bars of 40 with gaps of 25 span 170, so the first starts at (400 - 170) / 2 = 115 and
    // each next one is 40 + 25 = 65 further on.
    view->play();
    // TW = 3 × 40 + 2 × 25 = 170.
    const QList<QGraphicsItem*> columns = view->barsGroup()->childItems();
    const QList<QGraphicsItem*> captions = view->captionsGroup()->childItems();
    ASSERT_EQ(columns.size(), 3);
    ASSERT_EQ(captions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(columns[i]->scenePos(), QPointF(115 + 65 * i, 90));
        // Each caption is centred on its bar, 20 right of the bar's left edge: 135, 200 and 265.
        EXPECT_NEAR(captions[i]->sceneBoundingRect().center().x(), 135 + 65 * i, 0.5);
    }
}

TEST_F(DrainGraphTest, PlayingAgainBuildsTheSameScene) {
    service.put(PrefKey::DrainAvarageLog, log({-110, -115, -260, -90}));
    view->play();
    const QStringList first = describe(*view);
    const QGraphicsScene* firstScene = view->scene();
    view->play();
    // Each play makes a new scene rather than clearing the old one, and the new scene must
    // describe line for line the same.
    EXPECT_NE(view->scene(), firstScene);
    EXPECT_EQ(describe(*view), first);
    // The root and title, then for the lit and unlit layers each a group, 4 columns and 40
    // segments, then the captions group and 4 captions: 97 items.
    EXPECT_EQ(view->scene()->items().size(), 1 + 1 + 2 * (1 + 4 + 40) + 1 + 4);
}

TEST_F(DrainGraphTest, TheWholeSceneFitsTheViewAtAnySize) {
    service.put(PrefKey::DrainAvarageLog,
                log({-110, -120, -130, -140, -150, -160, -170, -180, -190, -260}));
    service.put(PrefKey::BarCount, Value(10));
    view->show();
    view->play();
    // The view is shown and resized after play, so it must rescale the existing scene; the sizes
    // include a wide short view and a tall narrow one.
    for (QSize size : {QSize(400, 380), QSize(320, 200), QSize(900, 300), QSize(500, 700)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        QCoreApplication::processEvents();
        const QRect drawn = view->mapFromScene(view->scene()->itemsBoundingRect()).boundingRect();
        // A pixel of slack on each side absorbs rounding when scene coordinates are mapped to the
        // viewport.
        EXPECT_TRUE(view->viewport()->rect().adjusted(-1, -1, 1, 1).contains(drawn))
            << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    }
}

}  // namespace
}  // namespace pellox::test
