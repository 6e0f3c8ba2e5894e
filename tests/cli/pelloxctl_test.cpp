/*
 * Runs pelloxctl's commands against a real pelloxServer in the same process. The server is given a
 * fixed power reading, a recording process runner, and a preference store opened on the server's
 * own folder, so tests can seed and read keys directly. Each run() builds a fresh IPC client from
 * m_ipc, so a limit changed after startService() applies to the client alone. Tests seed the
 * store, synchronize, run a command, and compare its exit status, output and errors; some register
 * a bare IpcCenter server in place of the service to act as an older host. runProgram spawns the
 * built program as a separate process that finds the socket through XDG_RUNTIME_DIR.
 */
#include "cli/Pelloxctl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>

#include "app/client/pelloxServerController.h"
#include "common/ChangeRecord.h"
#include "common/DateFormat.h"
#include "common/PreferenceKeys.h"
#include "platform/FixedPowerSource.h"
#include "platform/IpcCenter.h"
#include "platform/PowerSource.h"
#include "platform/ProcessRunner.h"
#include "platform/RecordingProcessRunner.h"
#include "service/pelloxServer.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace pellox {
namespace {

using namespace std::chrono_literals;

// The exit status and captured text of one run. runProgram sets status to -1 when the program did
// not exit normally, and leaves err empty.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The service's socket sits where pelloxctl looks for it with XDG_RUNTIME_DIR set to the
// temporary folder, so the real program can be run against it too.
class PelloxctlTest : public ::testing::Test {
protected:
    // The socket folder is the temporary folder's "pellox" subfolder, where the program looks when
    // XDG_RUNTIME_DIR names the temporary folder. The two-second reply timeout keeps a broken test
    // from hanging for long.
    PelloxctlTest() {
        m_ipc.folder = m_dir / "pellox";
        m_ipc.replyTimeout = 2000ms;
    }

    // Tests that change m_ipc limits do so before this call, so that the service is built with
    // those limits.
    void startService() {
        PelloxServerOptions options;
        options.ipc = m_ipc;
        options.store.folder = m_dir / "state";
        options.powerSource = &m_power;
        options.processRunner = &m_runner;
        // The service holds pointers to m_power and m_runner. Those members are declared before
        // m_service, so they are destroyed after it.
        m_service = std::make_unique<pelloxServer>(options);
        // The store opens the same folder and domain the service uses, so tests seed and read keys
        // directly; changes cross between the two only after synchronize().
        m_store = PreferenceStore::open(PrefKey::Domain, options.store);
    }

    // input becomes the command's standard input, both for confirmation prompts and for JSON read
    // from "-".
    Outcome run(std::vector<std::string> arguments, const std::string& input = "") {
        // A new client is built on every call, so it uses m_ipc as it stands at that moment.
        const auto client = pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, m_ipc));
        std::istringstream in(input);
        std::ostringstream out, err;
        Pelloxctl ctl(*client, in, out, err);
        int status = ctl.run(arguments);
        return {status, out.str(), err.str()};
    }

    test::TempDir m_dir;
    IpcOptions m_ipc;
    FixedPowerSource m_power;
    RecordingProcessRunner m_runner;
    std::unique_ptr<pelloxServer> m_service;
    std::unique_ptr<PreferenceStore> m_store;
};

// Worked figures: 2000 mAh left at 300 mA is 6.67 h, printed as 6h, 40m. Health is 3600 / 4000 =
// 90.00%. Temperature 3150 prints as 31.5℃, and a negative InstantAmperage is labelled Discharge.
TEST_F(PelloxctlTest, StatsPrintsTheOverviewsFigures) {
    startService();
    PowerReading r;
    r.properties = {{"InstantAmperage", -300},
                    {"CycleCount", 12},
                    {"AppleRawCurrentCapacity", 2000},
                    {"DesignCapacity", 4000},
                    {"AppleRawMaxCapacity", 3600},
                    {"Temperature", 3150},
                    {"Voltage", 4123}};
    r.state = ChargingState::Unplugged;
    m_power.setReading(r);
    auto o = run({"stats"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "Discharge: -300 mA\n"
              "Charge cycles: 12\n"
              "Time left: 6h, 40m (Estimated time until your battery runs flat)\n"
              "Health: Great (Your current battery health is 90.00%)\n"
              "Temperature: 31.5\u2103\n"
              "Voltage: 4123 mV\n");
}

TEST_F(PelloxctlTest, StatsTakesTheStateFromTheBatteryAndNamesIt) {
    startService();
    // No current file at all, charging towards a limit of 80 %.
    PowerReading r;
    // Without InstantAmperage the current prints as 0 mA. The 5h matches the logged -400 mA
    // against the 2000 mAh still needed to reach 80% of 5000, not the 3000 mAh to full.
    r.properties = {
        {"AppleRawCurrentCapacity", 2000}, {"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 5000}};
    r.state = ChargingState::Charging;
    r.chargeLimit = 80;
    r.batteries = {{"SMP", "5B10W13930", "1234"}};
    m_power.setReading(r);
    // A single logged average of -400 mA; the test then synchronizes so the service sees it.
    m_store->setObject(
        "DrainAvarageLog",
        Value(Array{Value(Dictionary{{"time", Value(DateTime{})}, {"drain", Value(-400)}})}));
    m_store->synchronize();
    auto o = run({"stats"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Charge: 0 mA\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Time left: 5h, 0m (Estimated time until your battery is full)\n"),
              std::string::npos);
    EXPECT_NE(o.out.find("Battery: SMP 5B10W13930, serial 1234\nCharge limit: 80%\n"),
              std::string::npos);
    // The first reading seen produces no Battery changed line.
    EXPECT_EQ(o.out.find("Battery changed"), std::string::npos);

    // A positive current while the battery says it discharges is still a discharge.
    r.properties["InstantAmperage"] = 400;
    // Worked: 2000 mAh at 400 mA gives 5h until flat. The serial now differs from 1234, and stats
    // reports that as Battery changed.
    r.state = ChargingState::Unplugged;
    r.chargeLimit.reset();
    r.batteries = {{"SMP", "5B10W13930", "5678"}};
    m_power.setReading(r);
    o = run({"stats"});
    EXPECT_NE(o.out.find("Time left: 5h, 0m (Estimated time until your battery runs flat)\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Battery changed: "), std::string::npos) << o.out;
}

// No battery is not a broken battery: one line, no figures of zeros, no nan, and success.
TEST_F(PelloxctlTest, StatsWithoutABatterySaysSoInOneLine) {
    startService();
    // A nullopt reading means no battery, and the idle detection value stored alongside adds no
    // line of its own.
    m_power.setReading(std::nullopt);
    m_store->setObject(PrefKey::IdleDetection, Value("logind"));
    m_store->synchronize();
    auto o = run({"stats"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "No system battery found: Pellox records nothing until one is present.\n");
    EXPECT_EQ(o.err, "");
}

// A host from before getBatteryState answers the figures but not the state: stats shows them with
// the state unknown, and claims no battery missing.
TEST_F(PelloxctlTest, StatsFromAnOlderHostShowTheFiguresWithTheStateUnknown) {
    // This fake host offers only getThePellox, answering with the same seven figures as the first
    // stats test as a bare array. With no battery state to read, the state shows as unknown.
    const auto older = IpcCenter::named(pelloxServerController::ServiceName, m_ipc);
    older->registerOperation("getThePellox", [](const std::optional<Dictionary>&) {
        return std::optional<Value>(Value(Array{Value(-300), Value(12), Value(2000), Value(4000),
                                                Value(3600), Value(3150), Value(4123)}));
    });
    // The fake server must be running before run() connects to it.
    ASSERT_TRUE(older->runServer().ok());
    auto o = run({"stats"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Discharge: -300 mA\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Time left: Unknown (The battery's state can't be read right now)\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("No system battery"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Battery: "), std::string::npos) << o.out;
}

// The host writes whether it can tell idle from active use; stats says it after the figures, so
// a user whose desktop gives no answer learns why nothing is recorded.
TEST_F(PelloxctlTest, StatsSaysWhetherIdleCanBeToldFromActiveUse) {
    // Only the IdleDetection key changes between cases; the power reading stays the same
    // throughout.
    startService();
    PowerReading r;
    r.properties = {{"InstantAmperage", -300}, {"AppleRawMaxCapacity", 3600}};
    m_power.setReading(r);
    const struct {
        std::optional<Value> status;
        const char* line;  // "" for none
    } cases[] = {
        // clang-format off
        {std::nullopt,        ""},
        {Value("logind"),     "Idle detection: Working (The desktop tells the login manager when nobody uses it)\n"},
        {Value("screensaver"),"Idle detection: Working (From the desktop's own count of the time without input)\n"},
        {Value("lockedOnly"), "Idle detection: Not available (The desktop does not say when nobody uses it, so drain is recorded only while the screen is locked)\n"},
        {Value("none"),       "Idle detection: Not available (The login manager does not answer, so no drain is recorded)\n"},
        {Value("assumed"),    "Idle detection: Not available (There is no system bus to ask, so every reading on battery counts as idle)\n"},
        {Value("simulated"),  "Idle detection: Simulated (The scenario says when the session is idle)\n"},
        {Value("from a newer host"), ""},
        {Value(7),            ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status ? describe(*c.status) : "absent");
        if (c.status) {
            m_store->setObject(PrefKey::IdleDetection, *c.status);
        } else {
            m_store->removeObject(PrefKey::IdleDetection);
        }
        ASSERT_TRUE(m_store->synchronize());
        auto o = run({"stats"});
        EXPECT_EQ(o.status, 0);
        // An empty expected line means no idle line may appear at all, which is the case for an
        // absent, unknown or non-string status.
        if (*c.line) {
            EXPECT_NE(o.out.find(c.line), std::string::npos) << o.out;
        } else {
            EXPECT_EQ(o.out.find("Idle detection"), std::string::npos) << o.out;
        }
    }
}

// Each type is set and then read back with get. Strings print JSON-quoted with escapes, and dates
// print as ISO 8601 in UTC.
TEST_F(PelloxctlTest, SetThenGetEachType) {
    startService();
    const struct {
        std::vector<std::string> set;
        const char* printed;
    } cases[] = {
        {{"set", "oledMode", "bool", "true"}, "true\n"},
        {{"set", "BarCount", "integer", "-42"}, "-42\n"},
        {{"set", "Name", "string", "a \"b\""}, "\"a \\\"b\\\"\"\n"},
        {{"set", "When", "date", "2021-03-04T17:05:09Z"}, "2021-03-04T17:05:09Z\n"},
        {{"set", "Ratio", "real", "1.5"}, "1.5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set[1]);
        EXPECT_EQ(run(c.set).status, 0);
        auto o = run({"get", c.set[1]});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.printed);
    }
    // A key that was never stored reads back as [].
    EXPECT_EQ(run({"get", "Absent"}).out, "[]\n");
    // 0 is never stored; the user is told.
    auto o = run({"set", "BarCount", "integer", "0"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("never stored"), std::string::npos);
    EXPECT_EQ(run({"get", "BarCount"}).out, "-42\n");
}

// Builds a DateTime from microseconds, so the cases can reach sub-second precision and extreme
// values.
DateTime at(std::int64_t micros) {
    return DateTime(std::chrono::microseconds(micros));
}

// What a user restoring a key from a terminal does: get --json, then set json with that text.
TEST_F(PelloxctlTest, JsonGetThenSetRestoresEveryStoredValue) {
    startService();
    // 5000 entries 21,600,000,000 µs (six hours) apart, with drains cycling from -150 down to
    // -449.
    Array longLog;
    for (int i = 0; i < 5000; ++i) {
        longLog.emplace_back(
            Dictionary{{"time", Value(at(1'765'000'000'000'000 + i * 21'600'000'000LL))},
                       {"drain", Value(-150 - i % 300)}});
    }
    // Covers a value with a trailing tab, a time with microseconds, a boolean, and a negative
    // time.
    const Value culprits(
        Array{Value(Dictionary{{"culrpit", Value("com.example.tweak\t")},
                               {"time", Value(at(1'765'792'800'123'456))},
                               {"posted", Value(true)}}),
              Value(Dictionary{{"culrpit", Value("Unknown Cause")}, {"time", Value(at(-1))}})});
    // The cases include values plain JSON cannot carry: NaN, infinity, a denormal, an embedded
    // NUL, raw bytes, dates, and dictionaries whose keys look like the $date and $data markers.
    // Each one must come back equal.
    const struct {
        const char* key;
        Value value;
    } cases[] = {
        // clang-format off
        {"arrayOfGoodness", culprits},
        {"CulpritLog",      Value(Array{})},
        {"DrainLog",        Value(Array{Value(-180), Value(0), Value(std::int64_t{1} << 40)})},
        {"oledMode",        Value(false)},
        {"BarCount",        Value(0)},
        {"Ratio",           Value(0.1)},
        {"Tiny",            Value(std::numeric_limits<double>::denorm_min())},
        {"NotANumber",      Value(std::nan(""))},
        {"Huge",            Value(-std::numeric_limits<double>::infinity())},
        {"Name",            Value(std::string("tab\tquote\"nul") + '\0' + "end \u2713")},
        {"TimeLastOpened",  Value(at(1'765'792'800'000'001))},
        {"Ancient",         Value(at(std::numeric_limits<std::int64_t>::min()))},
        {"Blob",            Value(Data{0, 1, 2, 0xfe, 0xff})},
        {"Tags",            Value(Dictionary{{"$date", Value("not a date")}, {"$$", Value(Dictionary{})},
                                             {"$data", Value(Array{Value(Data{})})}})},
        {"Deep",            Value(Array{Value(Array{Value(Dictionary{{"x", Value(Array{Value(1.5)})}})})})},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        m_store->setObject(c.key, c.value);
        ASSERT_TRUE(m_store->synchronize());
        auto got = run({"get", "--json", c.key});
        ASSERT_EQ(got.status, 0) << got.err;
        ASSERT_EQ(got.out.back(), '\n');
        // The trailing newline is cut, so the argument to set is exactly the printed JSON.
        const std::string json = got.out.substr(0, got.out.size() - 1);

        // Overwriting the key first means only the set, not leftover state, can bring the value
        // back.
        m_store->setObject(c.key, Value("something else"));
        ASSERT_TRUE(m_store->synchronize());
        auto set = run({"set", c.key, "json", json});
        EXPECT_EQ(set.status, 0) << set.err;
        m_store->synchronize();
        EXPECT_EQ(m_store->object(c.key), c.value) << json;
    }

    // A years-long log is longer than one argument may be: it goes through standard input.
    m_store->setObject("DrainAvarageLog", Value(longLog));
    ASSERT_TRUE(m_store->synchronize());
    auto got = run({"get", "--json", "DrainAvarageLog"});
    ASSERT_GT(got.out.size(), 128u * 1024);
    m_store->removeObject("DrainAvarageLog");
    ASSERT_TRUE(m_store->synchronize());
    // "-" makes set read its JSON from standard input, here the whole get output with its trailing
    // newline.
    EXPECT_EQ(run({"set", "DrainAvarageLog", "json", "-"}, got.out).status, 0);
    m_store->synchronize();
    EXPECT_EQ(m_store->object("DrainAvarageLog"), Value(longLog));
}

// The service drops a message over its size limit without a word: the key is read back to tell.
TEST_F(PelloxctlTest, SetThatNeverArrivesExitsOneAndSaysWhatIsStored) {
    // Only the service is built with the 16 KiB message limit.
    m_ipc.maxMessageSize = 16 * 1024;
    startService();
    m_store->setObject("Name", Value("before"));
    m_store->synchronize();
    m_ipc.maxMessageSize = IpcOptions{}.maxMessageSize;  // the client's own limit lets it go

    // 64 KiB exceeds the service's 16 KiB both as a plain string and wrapped in a JSON list.
    const std::string big(64 * 1024, 'x');
    const std::vector<std::string> cases[] = {
        {"set", "Name", "string", big},
        {"set", "Name", "json", "[\"" + big + "\"]"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[2]);
        auto o = run(args);
        // Exit 1 and a single error line that names the key and the value read back from it.
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err,
                  "pelloxctl: Name was not stored (the service does not answer); it holds "
                  "\"before\"\n");
    }
    // A write that fits still succeeds on the same service.
    EXPECT_EQ(run({"set", "Name", "json", "\"after\""}).status, 0);
    // A small write after the dropped ones shows the service is still usable.
    EXPECT_EQ(run({"get", "Name"}).out, "\"after\"\n");
}

// What get --json printed goes back, a list longer than one request included (in pieces, stored
// as one change); any other value over the limit, or a list with one element over it, is refused
// with the reason before anything is sent, so the key keeps its value.
TEST_F(PelloxctlTest, SetJsonTakesBackAnyLogAndRefusesWhatCannotGoWithTheReason) {
    // The limit is not reset here, so the client and the service share 64 KiB, and the client can
    // split lists or refuse before sending.
    m_ipc.maxMessageSize = 64 * 1024;
    startService();
    // Integer times keep each log cheap to build.
    auto log = [](int entries) {
        Array list;
        for (int i = 0; i < entries; ++i)
            list.push_back(Value(Dictionary{{"drain", Value(-100 - i)}, {"time", Value(i)}}));
        return Value(std::move(list));
    };
    // 70 KiB of text exceeds a 64 KiB request on its own, whether sent as a whole value or as one
    // list element.
    const std::string big(70 * 1024, 'x');
    const struct {
        const char* what;
        Value value;
        const char* refusal;  // nullptr: stored
    } cases[] = {
        {"a short log", log(100), nullptr},
        {"a log over the limit", log(5000), nullptr},
        // A reply this long is printed from the buffer it was received into.
        {"a log of replies several limits long", log(30000), nullptr},
        {"a text over the limit", Value(big), "(the request of "},
        {"a list with one element over the limit", Value(Array{Value(1), Value(big)}),
         "(element 1 of the list takes 71685 bytes, more than one request of 65536 bytes can "
         "carry)"},
    };
    // Each case stores the value, captures get --json, replaces the key with "before", and then
    // sets the JSON back through standard input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_store->setObject("DrainAvarageLog", c.value);
        ASSERT_TRUE(m_store->synchronize());
        const std::string json = run({"get", "--json", "DrainAvarageLog"}).out;
        m_store->setObject("DrainAvarageLog", Value("before"));
        ASSERT_TRUE(m_store->synchronize());

        auto o = run({"set", "DrainAvarageLog", "json", "-"}, json);
        m_store->synchronize();
        // A stored case must come back equal with nothing on standard error; the logs of 5000 and
        // 30000 entries force the list to go in pieces.
        if (!c.refusal) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(m_store->object("DrainAvarageLog"), c.value);
            continue;
        }
        // A refused case exits 1, and the key still holds "before".
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(m_store->object("DrainAvarageLog"), Value("before"));
        EXPECT_NE(o.err.find(std::string("pelloxctl: DrainAvarageLog was not stored ") + c.refusal),
                  std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("; it holds \"before\"\n"), std::string::npos) << o.err;
    }
}

// A host from before lists went in pieces: a log over the limit is refused with that reason,
// and nothing is written.
TEST_F(PelloxctlTest, LongLogToAnOlderHostIsRefusedWithTheReason) {
    // The client and the fake older host share 16 KiB, and the host registers no setListPiece:
    // operation.
    m_ipc.maxMessageSize = 16 * 1024;
    const auto older = IpcCenter::named(pelloxServerController::ServiceName, m_ipc);
    older->registerOperation("getThePellox", [](const std::optional<Dictionary>&) {
        return std::optional<Value>(Value(Array(7, Value(0))));
    });
    // getObject: answers "before", so the error can say what the key holds.
    older->registerOperation("getObject:", [](const std::optional<Dictionary>&) {
        return std::optional<Value>(Value("before"));
    });
    ASSERT_TRUE(older->runServer().ok());
    // "[0,1,…,4999]" is about 24,000 characters, over 16 KiB, so the list could only go in pieces.
    std::string json = "[0";
    for (int i = 1; i < 5000; ++i) json += "," + std::to_string(i);
    json += "]";
    auto o = run({"set", "DrainAvarageLog", "json", "-"}, json);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "pelloxctl: DrainAvarageLog was not stored (the service does not take a list in "
              "pieces (a host from before setListPiece:); restart the host after upgrading); it "
              "holds \"before\"\n");
}

// A value too large for one reply is never shown cut or empty: get and export say why nothing came.
TEST_F(PelloxctlTest, ValueOverTheReplyLimitIsReportedByGetAndExport) {
    // Only the service is built with the 16 KiB reply limit.
    m_ipc.maxReplySize = 16 * 1024;
    startService();
    m_ipc.maxReplySize = IpcOptions{}.maxReplySize;  // the client would take it
    Array longLog;
    // 2000 dictionaries make the stored log's reply longer than 16 KiB.
    for (int i = 0; i < 2000; ++i) longLog.push_back(Value(Dictionary{{"drain", Value(-100 - i)}}));
    m_store->setObject("DrainAvarageLog", Value(longLog));
    ASSERT_TRUE(m_store->synchronize());

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "DrainAvarageLog"}, std::vector<std::string>{"export"}}) {
        SCOPED_TRACE(args[0]);
        auto o = run(args);
        // Both commands exit 1, print nothing on standard output, and name the service's limit in
        // the error.
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("pelloxctl: cannot read DrainAvarageLog: the reply of "),
                  std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("over the service's limit of 16384 bytes"), std::string::npos)
            << o.err;
    }
    // What fits is still read.
    EXPECT_EQ(run({"get", "AverageTime"}).status, 0);
}

// Every case is a usage error: it must exit 2 and point to --help on standard error.
TEST_F(PelloxctlTest, UsageErrorsExitTwo) {
    startService();
    // The cases include an unknown type, the bool "maybe", integer 3000000000, a word instead of a
    // date, malformed JSON, JSON null, byte strings that are not valid UTF-8, options a command
    // lacks, and a repeated --json.
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate"},
        {"get"},
        {"set", "k", "bool"},
        {"set", "k", "colour", "red"},
        {"set", "k", "bool", "maybe"},
        {"set", "k", "integer", "3000000000"},
        {"set", "k", "date", "yesterday"},
        {"set", "k", "json", "{\"a\":}"},
        {"set", "k", "json", "null"},
        {"set", "k", "string", "\xff"},
        {"get", "--json"},
        {"get", "\xc3\x28"},
        {"wipe", "--force"},
        {"changes", "--since", "last week"},
        {"changes", "--since"},
        {"rises", "--all"},
        {"kernels", "--json", "--json"},
        {"sleeps", "--abnormal"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("--help"), std::string::npos);
    }
    // --help itself succeeds and documents the exit statuses.
    auto help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST_F(PelloxctlTest, TheJournalsCommandsPrintWhatTheHostNoted) {
    startService();
    // Parses ISO 8601 text into a DateTime; the dereference assumes every literal parses.
    const auto when = [](const char* iso) { return *DateFormat::parseIso8601(iso); };
    const Value kernel =
        ChangeRecord{when("2026-12-09T08:00:00Z"), "kernel", "linux", "6.1.0-18", "6.1.0-21"}.toValue();
    const Value mesa =
        ChangeRecord{when("2026-12-01T08:00:00Z"), "upgraded", "mesa", "22.3", "23.1"}.toValue();
    // The change log is stored oldest first: mesa on 12-01, then the kernel on 12-09.
    m_store->setObject(PrefKey::ChangeLog, Value(Array{mesa, kernel}));
    // The first rise lists its suspects in the stored order, kernel first. The second has none, so
    // it prints "nothing changed".
    m_store->setObject(PrefKey::RiseLog,
                       Value(Array{Value(makeDictionary({{"time", Value(when("2026-12-10T12:00:00Z"))},
                                                        {"before", Value(-110)},
                                                        {"after", Value(-260)},
                                                        {"suspects", Value(Array{kernel, mesa})}})),
                                   Value(makeDictionary({{"time", Value(when("2026-12-11T12:00:00Z"))},
                                                        {"before", Value(-100)},
                                                        {"after", Value(-300)},
                                                        {"suspects", Value(Array{})}}))}));
    Array averages, kernels;
    const std::pair<const char*, int> taken[] = {{"6.1.0-18", -100}, {"6.1.0-18", -120}, {"6.1.0-21", -260},
                                                 {"6.1.0-21", -250}, {"6.1.0-21", -300}};
    // Five averages six hours apart from 12-08 00:00, each paired with a kernel entry at the same
    // time.
    for (int i = 0; i < 5; ++i) {
        const DateTime t = when("2026-12-08T00:00:00Z") + std::chrono::hours(6 * i);
        averages.push_back(Value(makeDictionary({{"time", Value(t)}, {"drain", Value(taken[i].second)}})));
        kernels.push_back(Value(makeDictionary({{"time", Value(t)}, {"kernel", Value(taken[i].first)}})));
    }
    // An average from before kernels were noted counts for none.
    averages.insert(averages.begin(), Value(makeDictionary({{"time", Value(when("2026-12-01T00:00:00Z"))},
                                                            {"drain", Value(-999)}})));
    m_store->setObject(PrefKey::DrainAvarageLog, Value(averages));
    m_store->setObject(PrefKey::AverageKernelLog, Value(kernels));
    m_store->synchronize();

    // Worked medians: 6.1.0-18 has -100 and -120, giving -110; 6.1.0-21 has -260, -250 and -300,
    // giving -260. The -999 average falls in neither group. --since 2026-12-05 drops mesa, and one
    // second after the kernel change leaves [].
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"changes"},
         "2026-12-01T08:00:00Z  mesa 22.3 \u2192 23.1\n2026-12-09T08:00:00Z  kernel 6.1.0-18 \u2192 6.1.0-21\n"},
        {{"changes", "--since", "2026-12-05"}, "2026-12-09T08:00:00Z  kernel 6.1.0-18 \u2192 6.1.0-21\n"},
        {{"changes", "--json", "--since", "2026-12-09T08:00:01Z"}, "[]\n"},
        {{"rises"},
         "2026-12-10T12:00:00Z  -110 mA \u2192 -260 mA\n"
         "  1. kernel 6.1.0-18 \u2192 6.1.0-21 (2026-12-09T08:00:00Z)\n"
         "  2. mesa 22.3 \u2192 23.1 (2026-12-01T08:00:00Z)\n"
         "2026-12-11T12:00:00Z  -100 mA \u2192 -300 mA\n"
         "  nothing changed: look at what runs\n"},
        {{"kernels"},
         "6.1.0-18: -110 mA median of 2 averages, 2026-12-08T00:00:00Z to 2026-12-08T06:00:00Z\n"
         "6.1.0-21: -260 mA median of 3 averages, 2026-12-08T12:00:00Z to 2026-12-09T00:00:00Z\n"},
        {{"kernels", "--json"},
         "[{\"count\":2,\"first\":{\"$date\":\"2026-12-08T00:00:00Z\"},\"kernel\":\"6.1.0-18\","
         "\"last\":{\"$date\":\"2026-12-08T06:00:00Z\"},\"median\":-110},"
         "{\"count\":3,\"first\":{\"$date\":\"2026-12-08T12:00:00Z\"},\"kernel\":\"6.1.0-21\","
         "\"last\":{\"$date\":\"2026-12-09T00:00:00Z\"},\"median\":-260}]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    // --json gives back the stored records as they are, for `set KEY json -`.
    EXPECT_EQ(run({"changes", "--json"}).out, run({"get", "--json", "ChangeLog"}).out);
    EXPECT_EQ(run({"rises", "--json"}).out, run({"get", "--json", "RiseLog"}).out);
}

TEST_F(PelloxctlTest, TheSleepsCommandPrintsEachMeasuredSleep) {
    startService();
    const auto when = [](const char* iso) { return *DateFormat::parseIso8601(iso); };
    // Typed as the host stores them: whole seconds, reals rounded to hundredths.
    auto sleep = [&](const char* start, std::int64_t seconds, double mW, double percentPerHour,
                     const char* mode, const char* wake) {
        return makeDictionary(
            {{"start", Value(when(start))},
             {"end", Value(when(start) + std::chrono::seconds(seconds))},
             {"seconds", Value(seconds)},
             {"lostmAh", Value(std::round(mW * double(seconds) / 3600 / 11.5 * 100) / 100)},
             {"lostmWh", Value(std::round(mW * double(seconds) / 3600 * 100) / 100)},
             {"mA", Value(std::round(mW / 11.5 * 100) / 100)},
             {"mW", Value(mW)},
             {"percentPerHour", Value(percentPerHour)},
             {"mode", Value(mode)},
             {"wake", Value(wake)}});
    };
    // Worked: 27600 s is 7h 40m, and 26220 hardware sleep seconds is 95% of it. 412.4 mW prints as
    // 412.
    Dictionary first = sleep("2026-12-08T22:30:00Z", 27600, 412.4, 0.41, "s2idle", "PNP0C0D:00");
    first.emplace("hwSleepSeconds", Value(26220.0));
    const Value firmware =
        ChangeRecord{when("2026-12-10T09:00:00Z"), "firmware", "", "1.10", "1.12"}.toValue();
    const Value tlp =
        ChangeRecord{when("2026-12-10T10:00:00Z"), "installed", "tlp", "", "1.5.0-2"}.toValue();
    // 25560 s is 7h 06m. An installed package with an empty old version prints as "tlp 1.5.0-2
    // (installed)", and the suspects follow in stored order.
    Dictionary bad = sleep("2026-12-10T23:05:00Z", 25560, 1130.0, 1.18, "deep", "irq 9");
    bad.emplace("abnormal", Value(true));
    bad.emplace("suspects", Value(Array{firmware, tlp}));
    // 3000 s is 0h 50m, and 1300.55 mW rounds to 1301. An empty mode and wake source print as
    // unknown.
    Dictionary unexplained = sleep("2026-12-11T23:00:00Z", 3000, 1300.55, 1.3, "", "");
    unexplained.emplace("abnormal", Value(true));
    unexplained.emplace("suspects", Value(Array{}));
    const Value three(Array{Value(first), Value(bad), Value(unexplained)});

    // An integer, or a dictionary holding only mW, is not a sleep, so such a log prints the same
    // message as no log at all.
    const struct {
        const char* name;
        std::optional<Value> log;
        std::string out;
    } cases[] = {
        {"nothing stored", std::nullopt, "No sleep on battery measured yet.\n"},
        {"nothing that is a sleep",
         Value(Array{Value(1), Value(makeDictionary({{"mW", Value(5.0)}}))}),
         "No sleep on battery measured yet.\n"},
        {"three nights, oldest first", three,
         "2026-12-08T22:30:00Z  7h 40m asleep, 412 mW, 0.41 %/h, s2idle, woken by PNP0C0D:00, "
         "95% of it in the deepest state\n"
         "2026-12-10T23:05:00Z  7h 06m asleep, 1130 mW, 1.18 %/h, deep, woken by irq 9, abnormal\n"
         "  1. firmware 1.10 \u2192 1.12 (2026-12-10T09:00:00Z)\n"
         "  2. tlp 1.5.0-2 (installed) (2026-12-10T10:00:00Z)\n"
         "2026-12-11T23:00:00Z  0h 50m asleep, 1301 mW, 1.30 %/h, mode unknown, wake source "
         "unknown, abnormal\n"
         "  nothing changed: look at what runs\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the key removed, sleeps prints its empty message and --json gives [].
        if (c.log)
            m_store->setObject(PrefKey::SleepLog, *c.log);
        else
            m_store->removeObject(PrefKey::SleepLog);
        ASSERT_TRUE(m_store->synchronize());
        const Outcome o = run({"sleeps"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
        // --json gives back the stored records as they are.
        EXPECT_EQ(run({"sleeps", "--json"}).out,
                  c.log ? run({"get", "--json", "SleepLog"}).out : "[]\n");
    }
    // ... which `set SleepLog json -` takes back unchanged.
    const std::string json = run({"sleeps", "--json"}).out;
    // After the loop the log is three; its --json text, restored through standard input, must
    // equal three.
    m_store->removeObject(PrefKey::SleepLog);
    ASSERT_TRUE(m_store->synchronize());
    const Outcome back = run({"set", "SleepLog", "json", "-"}, json);
    EXPECT_EQ(back.status, 0) << back.err;
    m_store->synchronize();
    EXPECT_EQ(m_store->object(PrefKey::SleepLog), three);
}

// "n" or an empty answer declines: exit 3, and the runner gets no stop request.
TEST_F(PelloxctlTest, WipeAndRestartAskFirst) {
    startService();
    m_store->setBool("oledMode", true);
    m_store->synchronize();

    EXPECT_EQ(run({"wipe"}, "n\n").status, 3);
    EXPECT_EQ(run({"restart"}, "\n").status, 3);
    EXPECT_EQ(m_runner.stopRequests(), 0);

    // "y" confirms the restart, and --yes skips the prompt for wipe.
    EXPECT_EQ(run({"restart"}, "y\n").status, 0);
    EXPECT_EQ(run({"wipe", "--yes"}).status, 0);
    // Running the get after the wipe means the following synchronize reads the wiped store.
    run({"get", "oledMode"});  // handled after the wipe
    m_store->synchronize();
    EXPECT_EQ(m_store->object("oledMode"), std::nullopt);
    // Restart and wipe together made two stop requests to the runner.
    EXPECT_EQ(m_runner.stopRequests(), 2);
}

// With no service started, every command must give up after 100 ms, exit 1, and write exactly one
// line of error.
TEST_F(PelloxctlTest, UnreachableServiceExitsOneWithOneLine) {
    m_ipc.replyTimeout = 100ms;
    const std::vector<std::string> cases[] = {
        {"stats"}, {"get", "k"}, {"set", "k", "bool", "1"}, {"export"}, {"wipe", "--yes"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        auto o = run(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    }
}

// The real program as a second client process, finding the service through XDG_RUNTIME_DIR.
Outcome runProgram(const std::filesystem::path& runtime, std::vector<std::string> arguments) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup onto descriptor 1 gives the child a
    // copy without that flag.
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The child gets only these two variables, so XDG_RUNTIME_DIR alone decides where it looks for
    // the socket.
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string(), "PATH=/usr/bin:/bin"};
    // PELLOXCTL is both argv[0] and the path passed to posix_spawn.
    arguments.insert(arguments.begin(), PELLOXCTL);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, PELLOXCTL, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    EXPECT_EQ(rc, 0);
    std::string out;
    char buf[4096];
    // Reads until end of file, which comes once the child's standard output closes.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Standard error is not captured, and a child killed by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ""};
}

TEST_F(PelloxctlTest, ProgramServedAsASecondProcess) {
    startService();
    // "1" is accepted as a bool, and the fixture's store sees it after synchronizing.
    EXPECT_EQ(runProgram(m_dir.path(), {"set", "hasAsked", "bool", "1"}).status, 0);
    m_store->synchronize();
    EXPECT_TRUE(m_store->boolean("hasAsked"));
    auto o = runProgram(m_dir.path(), {"export"});
    EXPECT_EQ(o.status, 0);
    // An empty store exports all three lists empty.
    EXPECT_EQ(o.out, "Drain Average Log: [], Culprit Tweaks: [], Tweak List: []\n");
    // Once the service is gone, stats with a 100 ms timeout must fail with exit 1.
    m_service.reset();
    EXPECT_EQ(runProgram(m_dir.path(), {"--timeout", "100", "stats"}).status, 1);
}

}  // namespace
}  // namespace pellox
