// The statistics card: its icon circle, its colours and its height.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/overview/customUIView.h"
#include "app/overview/mainCell.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/Theme.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

class MainCellTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    void TearDown() override { Theme::setSecretMode(false); }

    static std::vector<customUIView*> circles(const mainCell& cell) {
        auto list = cell.findChildren<customUIView*>(Qt::FindDirectChildrenOnly);
        return {list.begin(), list.end()};
    }
};

TEST_F(MainCellTest, ARefilledCellHoldsExactlyOneCircle) {
    mainCell cell;
    for (const char* icon : {"bolt.fill", "repeat", "clock"}) {
        cell.icon = QString::fromLatin1(icon);
        cell.applyStyle();
        cell.addIcon();
    }
    const auto found = circles(cell);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->geometry(), QRect(15, 20, 60, 60));  // centred at (45, 50)
    QColor purple = Theme::accentColor();
    purple.setAlphaF(0.2f);
    EXPECT_EQ(found[0]->background(), purple);
    auto* image = found[0]->findChild<QLabel*>();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(image->geometry().center(), QPoint(29, 29));  // the circle's middle, in pixels
}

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
    Theme::setSecretMode(true);
    mainCell cell;
    cell.icon = QStringLiteral("heart.fill");
    cell.applyStyle();
    cell.addIcon();
    const QColor title = cell.title()->palette().color(QPalette::WindowText);
    const QColor description = cell.descriptionText()->palette().color(QPalette::WindowText);
    EXPECT_NE(title, description);
    EXPECT_EQ(cell.specificValue()->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_EQ(circles(cell)[0]->background().rgb(), Theme::accentColor().rgb());
}

TEST_F(MainCellTest, CellsAreAtLeastTheirMinimumHighButGrowWithTheirContent) {
    mainCell small;
    small.title()->setText(QStringLiteral("Cycles"));
    EXPECT_EQ(small.sizeHint().height(), 100);

    mainCell tall;
    QFont huge = tall.descriptionText()->font();
    huge.setPixelSize(120);
    tall.descriptionText()->setFont(huge);
    tall.descriptionText()->setText(QStringLiteral("Tall"));
    EXPECT_GT(tall.sizeHint().height(), 130);

    tall.minHeight.reset();
    small.minHeight.reset();
    EXPECT_LT(small.sizeHint().height(), 100);
}

}  // namespace
}  // namespace pellox::test
