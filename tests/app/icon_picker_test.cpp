// The app icon picker and the desktop entry behind it, in a temporary XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "app/settings/AppIconSwitcher.h"
#include "app/settings/appIconCell.h"
#include "app/settings/iconPicker.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

// The suffix that marks the chosen row: a space, then U+2713.
const QString Check = QStringLiteral(" \u2713");

// Each test gets a fresh temporary data home, and a switcher writes its desktop entry there.
class IconPickerTest : public ::testing::Test {
protected:
    // dataHome is declared before switcher, so the temporary folder already exists when options()
    // reads its path in this initializer.
    IconPickerTest() : switcher(options()) { application(); }

    AppIconSwitcher::Options options() const {
        return {QString::fromStdString(dataHome.path().string()),
                QStringLiteral("/opt/my apps/pellox")};
    }
    // Returns an empty string when the entry is missing or cannot be opened.
    QString entryText() const {
        QFile file(switcher.entryPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The rows that carry the check mark.
    static std::vector<int> checked(const iconPicker& picker) {
        std::vector<int> rows;
        for (int row = 0; row < picker.rowCount(); ++row) {
            // A row counts as checked only if its name label ends with Check.
            if (picker.cell(row)->iconName()->text().endsWith(Check)) rows.push_back(row);
        }
        return rows;
    }
    // QIcon has no equality, so icons are compared through their 32×32 renderings.
    static QImage image(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

    TempDir dataHome;
    AppIconSwitcher switcher;
    // The test reads the alerts the picker raises from here.
    RecordingDialogs dialogs;
};

// The stat names and the short names list the same seven designs in the same order, with the
// default first.
TEST_F(IconPickerTest, SevenRowsEachWithItsPictureAndTheDefaultChecked) {
    iconPicker picker(switcher, nullptr);
    ASSERT_EQ(picker.rowCount(), 7);
    EXPECT_EQ(picker.iconStatNames(),
              (QStringList{"Original", "3DBattery", "PelloxWhite", "Rainbow", "RainbowForeground",
                           "PelloxPurple", "PelloxGlyph"}));
    EXPECT_EQ(picker.iconNames(),
              (QStringList{"original", "3d", "white", "rainbow", "rainbow+", "purple", "glyph"}));
    // At the start only row 0, the default, carries the mark.
    EXPECT_EQ(checked(picker), std::vector<int>{0});
    EXPECT_EQ(picker.cell(0)->iconName()->text(), "original" + Check);
    for (int row = 0; row < picker.rowCount(); ++row) {
        EXPECT_FALSE(picker.cell(row)->iconImage()->pixmap().isNull()) << row;
    }
    EXPECT_EQ(picker.footer()->text(), "credit");
    // A picture missing from the resources leaves the image empty.
    picker.cell(1)->setPicture(AppIconSwitcher::resourcePath(QStringLiteral("NoSuchIcon")));
    EXPECT_TRUE(picker.cell(1)->iconImage()->pixmap().isNull());
}

TEST_F(IconPickerTest, ChoosingARowWritesTheDesktopEntryAndTheDefaultRemovesIt) {
    iconPicker picker(switcher, nullptr);
    // Row 3 is the "Rainbow" design, whose short name is "rainbow".
    picker.selectRow(3);
    EXPECT_EQ(checked(picker), std::vector<int>{3});
    EXPECT_EQ(picker.cell(3)->iconName()->text(), "rainbow" + Check);
    const QString entry = entryText();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    // The Icon value is "pellox-" followed by the design's short name.
    EXPECT_TRUE(entry.contains("\nIcon=pellox-rainbow\n")) << entry.toStdString();
    // Exec wraps the path in double quotes because of the space set in options().
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/my apps/pellox\"\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nName=" PELLOX_APP_NAME "\n")) << entry.toStdString();
    EXPECT_FALSE(entry.contains('@')) << entry.toStdString();
    // The choice is read back from the entry, by another switcher too, and the application's
    // icon is the chosen design's.
    EXPECT_EQ(AppIconSwitcher(options()).alternateIconName(), QStringLiteral("Rainbow"));
    // The application's window icon changes at once, not only in the entry.
    EXPECT_EQ(image(QGuiApplication::windowIcon()),
              image(AppIconSwitcher::icon(QStringLiteral("Rainbow"))));
    EXPECT_TRUE(dialogs.alerts.empty());

    picker.selectRow(0);
    // Choosing the default deletes the entry rather than rewriting it.
    EXPECT_FALSE(QFile::exists(switcher.entryPath()));
    EXPECT_EQ(checked(picker), std::vector<int>{0});
    // std::nullopt asks for the default design's icon.
    EXPECT_EQ(image(QGuiApplication::windowIcon()), image(AppIconSwitcher::icon(std::nullopt)));
    // Back to the default when it already is reports nothing either.
    picker.selectRow(0);
    EXPECT_TRUE(dialogs.alerts.empty());
}

// Only an Icon key inside the [Desktop Entry] group that names "pellox-" plus a short name reads
// as a design. Plain "pellox", another icon, another group, or no Icon key at all each read as the
// default.
TEST_F(IconPickerTest, AnEntryNamingNoDesignReadsAsTheDefault) {
    const struct {
        const char* what;
        const char* text;
        std::optional<QString> current;
    } cases[] = {
        // clang-format off
        {"another icon",        "[Desktop Entry]\nIcon=battery\n",                 std::nullopt},
        {"the default's",       "[Desktop Entry]\nIcon=pellox\n",                  std::nullopt},
        {"a design",            "[Desktop Entry]\nIcon=pellox-glyph\n",            QString("PelloxGlyph")},
        {"in another group",    "[Desktop Action x]\nIcon=pellox-glyph\n",         std::nullopt},
        {"no icon",             "[Desktop Entry]\nName=x\n",                       std::nullopt},
        // clang-format on
    };
    // The entry's folder has to exist before the file can be opened for writing below.
    QDir().mkpath(QString::fromStdString((dataHome / "applications").string()));
    for (const auto& c : cases) {
        QFile file(switcher.entryPath());
        // Truncate makes each case replace the previous case's text completely.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        EXPECT_EQ(switcher.alternateIconName(), c.current) << c.what;
    }
}

TEST_F(IconPickerTest, AnUnknownNameOrAnEntryThatCannotBeWrittenRaisesTheFailureAlert) {
    // A non-empty result is the failure message. An unknown name writes no entry at all.
    EXPECT_FALSE(switcher.setAlternateIconName(QStringLiteral("NoSuchIcon")).isEmpty());
    EXPECT_FALSE(QFile::exists(switcher.entryPath()));

    // The folder the entry goes in is a file.
    QFile blocker(QString::fromStdString((dataHome / "applications").string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    iconPicker picker(switcher, nullptr);
    // Row 2 is PelloxWhite, the name the failure message quotes.
    picker.selectRow(2);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, "failed");
    // The message starts with the error3 key, the design's stat name and the error4 key, then goes
    // on with more text.
    EXPECT_TRUE(dialogs.alerts[0].message.startsWith("error3 PelloxWhite error4 "))
        << dialogs.alerts[0].message.toStdString();
    EXPECT_EQ(dialogs.alerts[0].button, "close");
    // After the failure the mark stays on the default, so the failed choice is not shown as
    // chosen.
    EXPECT_EQ(checked(picker), std::vector<int>{0});
}

}  // namespace
}  // namespace pellox::test
