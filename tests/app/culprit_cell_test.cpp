// The culprit cell's flag badge, its colours and its colour cycling.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/analysis/headerCell.h"
#include "app/shell/culpritCell.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

// clang-format off
struct BadgeCase { std::optional<qint64> flag; QColor color; const char* symbol; };
// clang-format on

TEST(CulpritCellTest, TheFlagPicksTheBadge) {
    // Each case sets the flag and expects a badge colour and symbol. Every flag outside 2, 3 and 5
    // must give grey with "?", including 0, 4, 7, a negative flag and no flag at all.
    application();
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // clang-format off
    const BadgeCase cases[] = {
        {2,            QColor::fromRgbF(1.0f, 0.5f, 0.0f), "!"},
        {3,            QColor::fromRgbF(1.0f, 0.0f, 0.0f), "!"},
        {5,            QColor::fromRgbF(0.0f, 0.0f, 1.0f), "\u2713"},
        {0,            grey,                               "?"},
        {1,            grey,                               "?"},
        {4,            grey,                               "?"},
        {7,            grey,                               "?"},
        {-3,           grey,                               "?"},
        {std::nullopt, grey,                               "?"},
    };
    // clang-format on
    culpritCell cell;
    // One cell is reconfigured for every case, so each configure must set the badge from the
    // current flag alone; a badge left over from the row before would make the next row fail.
    for (const BadgeCase& c : cases) {
        SCOPED_TRACE(c.flag ? std::to_string(*c.flag) : "absent");
        cell.flag = c.flag;
        cell.configure();
        EXPECT_EQ(cell.badgeColor(), c.color);
        // The colours are built from floats, so this check also requires the badge to be fully
        // opaque, not merely equal in RGB.
        EXPECT_EQ(cell.badgeColor().alpha(), 255);
        EXPECT_EQ(cell.circleView()->text(), QString::fromUtf8(c.symbol));
    }
}

TEST(CulpritCellTest, TextFollowsTheAppearance) {
    application();
    ScopedAppearance shown(std::nullopt);
    for (auto [appearance, color] : {std::pair{Appearance::Light, QColor(Qt::black)},
                                     std::pair{Appearance::Dark, QColor(Qt::white)}}) {
        shown.set(appearance);
        // A fresh cell is made after each appearance change, so nothing carries over from the
        // previous appearance; the label's palette and the badge text must both match the text
        // colour.
        culpritCell cell;
        cell.configure();
        EXPECT_EQ(cell.textColor(), color);
        EXPECT_EQ(cell.textView()->palette().color(QPalette::WindowText), color);
        EXPECT_EQ(cell.badgeTextColor(), color);
    }
}

TEST(CulpritCellTest, SecretModeGivesNewTextColoursOnEveryConfigure) {
    application();
    ScriptedRandomSource random;
    ScopedSecretMode secretMode;
    culpritCell cell;
    cell.configure();
    const QColor first = cell.textColor();
    // With secret mode on, two configures in a row must give different text colours, and the badge
    // text must differ from the text.
    cell.configure();
    EXPECT_NE(cell.textColor(), first);
    EXPECT_NE(cell.badgeTextColor(), cell.textColor());
}

TEST(CulpritCellTest, ReuseStopsTheCyclingAndShowsTheNewFlag) {
    application();
    ScriptedRandomSource random;
    culpritCell cell;
    // Cycling is off until startColourCycling is called; it then ticks every 250 ms, and the wait
    // returns only once a tick has changed the badge colour.
    EXPECT_FALSE(cell.timer()->isActive());
    cell.flag = 5;
    cell.configure();
    cell.startColourCycling();
    ASSERT_TRUE(cell.timer()->isActive());
    EXPECT_EQ(cell.timer()->interval(), 250);
    const QColor before = cell.badgeColor();
    ASSERT_TRUE(waitUntil([&] { return cell.badgeColor() != before; }));

    cell.flag = 3;
    // prepareForReuse must stop the timer and redraw the badge from the flag set just before it:
    // flag 3 gives red and "!", replacing whatever colour the cycling had reached.
    cell.prepareForReuse();
    EXPECT_FALSE(cell.timer()->isActive());
    EXPECT_EQ(cell.badgeColor(), QColor::fromRgbF(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(cell.circleView()->text(), QStringLiteral("!"));
}

TEST(CulpritCellTest, TheHeaderCarriesItsTwoButtons) {
    application();
    headerCell header;
    // Both buttons must be direct children of the header.
    EXPECT_EQ(header.info()->parentWidget(), &header);
    EXPECT_EQ(header.clearLog()->parentWidget(), &header);
}

}  // namespace
}  // namespace pellox::test
