// The licences screen and the licence texts shipped with the app.

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/settings/Licences.h"
#include "app/settings/licensesViewController.h"
#include "tests/app/AppTestSupport.h"

namespace pellox::test {
namespace {

// The shipped list has exactly four packages, in this order. Each package's text contains the
// quoted line, and each address uses https.
TEST(LicencesTest, OneRowPerPackageEachWithItsShippedText) {
    application();
    const struct {
        const char* package;
        const char* inText;  // a line of the licence itself
    } expected[] = {
        // clang-format off
        {"Qt 6",      "GNU LESSER GENERAL PUBLIC LICENSE"},
        {"Lato",      "SIL OPEN FONT LICENSE Version 1.1"},
        {"AppStream", "GNU LESSER GENERAL PUBLIC LICENSE"},
        {"GLib",      "GNU LESSER GENERAL PUBLIC LICENSE"},
        // clang-format on
    };
    const std::vector<Licence>& licences = Licences::all();
    // A licence added to the app but not to this table fails here.
    ASSERT_EQ(licences.size(), std::size(expected));
    licensesViewController screen(nullptr);
    // The screen shows one row per licence, in the list's order.
    ASSERT_EQ(screen.rowCount(), int(licences.size()));
    for (size_t i = 0; i < licences.size(); ++i) {
        SCOPED_TRACE(expected[i].package);
        EXPECT_EQ(licences[i].package, QString::fromLatin1(expected[i].package));
        // Each row is identified by its package name.
        EXPECT_EQ(screen.row(int(i))->accessibleName(), licences[i].package);
        EXPECT_TRUE(Licences::text(licences[i]).contains(QLatin1String(expected[i].inText)));
        EXPECT_EQ(licences[i].address.scheme(), "https");
    }
}

// Clicking a row emits licenceRequested with that row's licence. The text view's link then opens
// the licence address.
TEST(LicencesTest, ARowOpensItsTextWhoseLinkOpensInTheBrowser) {
    application();
    // The test reads back the addresses that were opened from opener.
    RecordingOpener opener;
    licensesViewController screen(nullptr);
    std::vector<Licence> requested;
    QObject::connect(&screen, &licensesViewController::licenceRequested,
                     [&](const Licence& licence) { requested.push_back(licence); });
    // Row 2 is AppStream in the expected order.
    screen.row(2)->click();
    ASSERT_EQ(requested.size(), 1u);
    const Licence chosen = requested[0];
    EXPECT_EQ(chosen.package, Licences::all()[2].package);

    LicenceTextView view(chosen, nullptr);
    // Paragraphs are joined for wrapping, the words kept.
    EXPECT_TRUE(view.text().contains("GNU LESSER GENERAL PUBLIC LICENSE"));
    // Nothing has been opened before the link is clicked.
    EXPECT_TRUE(opener.opened.empty());
    view.addressLink()->click();
    // Exactly one address is opened, the chosen licence's.
    EXPECT_EQ(opener.opened, std::vector<QUrl>{Licences::all()[2].address});
}

}  // namespace
}  // namespace pellox::test
