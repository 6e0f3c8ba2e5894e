// The statistics card: its icon circle, its colours and its height.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/shell/FittingLabel.h"
#include "app/shell/Theme.h"
#include "app/shell/customUIView.h"
#include "app/shell/mainCell.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

// Every test here builds real widgets, so SetUp runs the shared application() helper first.
class MainCellTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // Only direct children are searched, so a customUIView nested deeper is not counted. The QList
    // is copied into a std::vector so tests can index it and compare size() with unsigned
    // literals.
    static std::vector<customUIView*> circles(const mainCell& cell) {
        auto list = cell.findChildren<customUIView*>(Qt::FindDirectChildrenOnly);
        return {list.begin(), list.end()};
    }
};

// The icon sits in a round, translucent accent circle to the left of the texts, and a cell
// filled again and again keeps one circle.
TEST_F(MainCellTest, ARefilledCellHoldsExactlyOneCircleLeftOfItsTexts) {
    mainCell cell;
    cell.title()->setText(QStringLiteral("Cycles"));
    cell.descriptionText()->setText(QStringLiteral("Full charges your battery has been through"));
    cell.resize(360, 100);
    cell.show();
    // Each pass restyles the cell and adds the icon again with another symbol. Three passes must
    // still leave one circle, so addIcon cannot stack a new circle over the old one.
    for (const char* icon : {"bolt.fill", "repeat", "clock"}) {
        cell.icon = QString::fromLatin1(icon);
        cell.applyStyle();
        cell.addIcon();
    }
    const auto found = circles(cell);
    ASSERT_EQ(found.size(), 1u);
    const QRect circle = found[0]->geometry();
    // Equal width and height make the rounded view a circle and not an oval.
    EXPECT_EQ(circle.width(), circle.height());
    EXPECT_TRUE(cell.rect().contains(circle));
    EXPECT_LT(circle.right(), cell.title()->geometry().left());
    EXPECT_LT(circle.right(), cell.descriptionText()->geometry().left());
    // rgb() drops alpha, so this checks only the accent's hue. The next two checks require its
    // alpha to lie strictly between 0 and 1.
    EXPECT_EQ(found[0]->background().rgb(), Theme::accentColor().rgb());
    EXPECT_GT(found[0]->background().alphaF(), 0.0f);
    EXPECT_LT(found[0]->background().alphaF(), 1.0f);
    auto* image = found[0]->findChild<QLabel*>();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());
    // The symbol in the circle's middle, to the pixel.
    const QPoint offset = image->geometry().center() - QRect(QPoint(), circle.size()).center();
    // One pixel of rounding is allowed: an offset of (1, 0) passes, while (1, 1) has length 2 and
    // fails.
    EXPECT_LE(offset.manhattanLength(), 1);
}

// addIcon runs here without applyStyle or show. An unknown name still yields the circle and its
// label, only with a null pixmap.
TEST_F(MainCellTest, AnUnknownSymbolLeavesAnEmptyCircle) {
    mainCell cell;
    cell.icon = QStringLiteral("no.such.symbol");
    cell.addIcon();
    const auto found = circles(cell);
    ASSERT_EQ(found.size(), 1u);
    auto* image = found[0]->findChild<QLabel*>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->pixmap().isNull());
}

TEST_F(MainCellTest, SecretModeColoursTitleAndDescriptionApartWhileValueStaysRed) {
    auto textColor = [](QWidget* label) { return label->palette().color(QPalette::WindowText); };
    mainCell plain;
    plain.applyStyle();
    // A plain cell gives the reference red: a hue within 15 of 0/360 and a saturation above 150 of
    // 255.
    const QColor red = textColor(plain.specificValue());
    EXPECT_TRUE(red.hsvHue() < 15 || red.hsvHue() > 345) << red.hsvHue();
    EXPECT_GT(red.hsvSaturation(), 150);

    ScriptedRandomSource random;
    ScopedSecretMode secretMode;
    // The cell under test is built only after both scoped helpers exist.
    mainCell cell;
    cell.icon = QStringLiteral("heart.fill");
    cell.applyStyle();
    cell.addIcon();
    EXPECT_NE(textColor(cell.title()), textColor(cell.descriptionText()));
    // rgba() also compares alpha, so the value's colour must match the plain cell's exactly.
    EXPECT_EQ(textColor(cell.specificValue()).rgba(), red.rgba());
    EXPECT_EQ(circles(cell)[0]->background().rgb(), Theme::accentColor().rgb());
}

TEST_F(MainCellTest, CellsAreAtLeastTheirMinimumHighButGrowWithTheirContent) {
    mainCell small;
    small.title()->setText(QStringLiteral("Cycles"));
    // A one-word title needs less than 100, so this height comes from minHeight, as the check
    // after the resets shows.
    EXPECT_EQ(small.sizeHint().height(), 100);

    mainCell tall;
    QFont huge = tall.descriptionText()->font();
    huge.setPixelSize(120);
    tall.descriptionText()->setFont(huge);
    tall.descriptionText()->setText(QStringLiteral("Tall"));
    // A 120-pixel font needs more than the minimum, so sizeHint grows past it.
    EXPECT_GT(tall.sizeHint().height(), 130);

    tall.minHeight.reset();
    small.minHeight.reset();
    EXPECT_LT(small.sizeHint().height(), 100);
}

}  // namespace
}  // namespace pellox::test
