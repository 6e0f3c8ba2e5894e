// The settings screen's export and `pelloxctl export` give the same text for the same store.

#include <gtest/gtest.h>

#include <sstream>

#include "app/client/pelloxServerController.h"
#include "app/settings/SettingsModel.h"
#include "cli/Pelloxctl.h"
#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "platform/FixedPowerSource.h"
#include "platform/IpcCenter.h"
#include "platform/PreferenceStore.h"
#include "platform/RecordingProcessRunner.h"
#include "service/pelloxServer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

namespace pellox::test {
namespace {

using namespace std::chrono_literals;

// Starts a real pelloxServer in a temporary folder, fills its store directly, and then asks for
// the export twice through one IPC client: once as `pelloxctl export` and once from the settings
// model.
TEST(ExportCliTest, TheAppAndPelloxctlExportTheSameText) {
    application();
    TempDir dir;
    IpcOptions ipc;
    ipc.folder = dir / "pellox";
    // Each IPC reply is awaited for at most two seconds.
    ipc.replyTimeout = 2000ms;
    FixedPowerSource power;
    RecordingProcessRunner runner;
    PelloxServerOptions options;
    options.ipc = ipc;
    options.store.folder = dir / "state";
    // The power source and the runner are passed by pointer, and they are declared before the
    // server, so they are destroyed after it.
    options.powerSource = &power;
    options.processRunner = &runner;
    pelloxServer server(options);
    // Opens the store under the same domain and options the server uses, so these writes land in
    // the state that the server exports.
    auto store = PreferenceStore::open(PrefKey::Domain, options.store);
    const DateTime when = DateFormat::fromSeconds(1614877509);
    Array averages;
    // Adds fifty entries whose drains run from -300 down to -349. All of them share the same time.
    for (int i = 0; i < 50; ++i) {
        averages.push_back(Value(Dictionary{{"drain", Value(-300 - i)}, {"time", Value(when)}}));
    }
    store->setObject(PrefKey::DrainAvarageLog, Value(std::move(averages)));
    // The key "culrpit" is used as it stands. The tab in its value is one of the characters the
    // export has to deal with.
    store->setObject(
        PrefKey::CulpritLog,
        Value(Array{Value(Dictionary{
            {"culrpit", Value("alpha\ttweak")}, {"time", Value(when)}, {"posted", Value(true)}})}));
    // The tweak names hold a double tab, a dotted identifier and an embedded double quote.
    store->setObject(PrefKey::TweakList,
                     Value(Array{Value("alpha\t\tinstall"), Value("gsc.core"), Value("quote\"d")}));
    store->setObject(PrefKey::SleepLog,
                     Value(Array{Value(Dictionary{{"start", Value(when)},
                                                  {"seconds", Value(std::int64_t(27600))},
                                                  {"mW", Value(412.4)},
                                                  {"mode", Value("s2idle")}})}));
    // Flushes the writes before any client asks for the export.
    store->synchronize();

    // The client gets the same IPC options as the server, so it reaches this server's folder.
    auto client =
        pelloxServerController::overIpc(IpcCenter::named(pelloxServerController::ServiceName, ipc));
    // The input stream stays empty because export reads nothing from it.
    std::istringstream in;
    std::ostringstream out, err;
    Pelloxctl ctl(*client, in, out, err);
    // On failure, pelloxctl's error output is printed with the assertion.
    ASSERT_EQ(ctl.run({"export"}), 0) << err.str();

    SettingsModel model(*client, SettingsLinks{});
    const std::string app = model.exportText().toStdString();
    // pelloxctl prints the app's text followed by exactly one newline.
    EXPECT_EQ(out.str(), app + "\n");
    EXPECT_EQ(app.find('\n'), std::string::npos);
    // The tabs of "alpha\t\tinstall" are gone from the export, and the name that is left appears
    // in double quotes.
    EXPECT_NE(app.find("\"alphainstall\""), std::string::npos) << app;
    // The sleep entry follows a comma. Its mW value keeps its decimal, 412.4.
    EXPECT_NE(app.find(", Sleep Log: [[\"mW\": 412.4"), std::string::npos) << app;
}

}  // namespace
}  // namespace pellox::test
