/*
 * Exercises the pellox service end to end over its socket. The fixture builds the service in a
 * temporary folder with a fixed power source, a recording process runner, a manual clock and a
 * device identifier read from a machine-id file written there. Tests send messages through a raw
 * client and check the domain through a second preference handle. Each test sets the facilities
 * first, calls the service, then reads replies or stored values. A synchronize on the second
 * handle comes before every read and after every direct write, so both sides see the database as
 * it is. The tests cover battery figures and state, the typed setters and getters with their
 * coercions, long logs read in chunks, lists written in pieces, wiping and restarts, and the
 * device identifier.
 */
#include "service/pelloxServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
#include "platform/DeviceId.h"
#include "platform/FixedPowerSource.h"
#include "platform/ManualClock.h"
#include "platform/PowerSource.h"
#include "platform/ProcessRunner.h"
#include "platform/RecordingProcessRunner.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// The service on its own socket folder and database, with fake facilities, reached through a
// raw center so that every argument map can be sent exactly; `store` is a second handle on the
// domain, as another process (the recorder) has one. Messages and argument keys are written out
// here as they travel, not taken from IpcProtocol, so that a changed wire spelling fails here.
class PelloxServerTest : public ::testing::Test {
protected:
    // Every option is filled in before the server is made from them, so the service starts on this
    // folder and these facilities; the client and the second store handle are opened only after
    // the server exists.
    PelloxServerTest() {
        // DeviceId reads this file; the last test removes it to see the identifier go away.
        std::ofstream(m_dir / "machine-id") << "3d1219c7c4c5404aaa1f6d2a48adfda4\n";
        m_deviceId = DeviceId::fromMachineId(m_dir / "machine-id");
        m_options.ipc.folder = m_dir / "run";
        m_options.store.folder = m_dir / "state";
        m_options.powerSource = &m_power;
        m_options.processRunner = &m_runner;
        // A borrowed pointer: the fixture keeps ownership in m_deviceId.
        m_options.deviceId = m_deviceId.get();
        m_options.clock = &m_clock;
        m_server = std::make_unique<pelloxServer>(m_options);
        m_client = IpcCenter::named("com.pellox.pelloxServer", m_options.ipc);
        m_store = PreferenceStore::open(PrefKey::Domain, m_options.store);
    }

    // The reply comes back as a value, or nullopt when the service sends none, as the setters do.
    std::optional<Value> call(std::string_view message,
                              const std::optional<Dictionary>& args = std::nullopt) {
        return m_client->call(message, args);
    }
    std::optional<Value> stored(std::string_view key) {
        // Rereads the database first, so what the service wrote through its own handle is seen
        // rather than an older cached value.
        m_store->synchronize();
        return m_store->object(key);
    }
    // Writes as another process would; the synchronize pushes the value into the database, where
    // the service's handle must find it.
    void storeDirectly(std::string_view key, Value v) {
        m_store->setObject(key, std::move(v));
        ASSERT_TRUE(m_store->synchronize());
    }

    // Members are destroyed in reverse order, so the store handle, the client and the server go
    // before the device identifier, the facilities and the temporary folder they point into.
    test::TempDir m_dir;
    FixedPowerSource m_power;
    RecordingProcessRunner m_runner;
    ManualClock m_clock;
    std::unique_ptr<DeviceId> m_deviceId;
    PelloxServerOptions m_options;
    std::unique_ptr<pelloxServer> m_server;
    std::unique_ptr<IpcCenter> m_client;
    std::unique_ptr<PreferenceStore> m_store;
};

// Builds a list value from integers, e.g. {1, 2} gives a two-element Array of 64-bit integers.
Value integers(std::initializer_list<std::int64_t> list) {
    Array a;
    for (auto i : list) a.emplace_back(i);
    return Value(std::move(a));
}

TEST_F(PelloxServerTest, StatisticsInTableOrderAndZerosWithoutABattery) {
    ASSERT_TRUE(m_server->isServing());
    // A default power source has no figures, so each of the seven slots is 0.
    EXPECT_EQ(call("getThePellox"), integers({0, 0, 0, 0, 0, 0, 0}));

    PowerReading r;
    // Slots go out in this order whatever the map holds. Voltage is 2^32 + 4123 and comes back as
    // 4123, so only its low 32 bits are sent.
    r.properties = {{"InstantAmperage", -420},
                    {"CycleCount", 12},
                    {"AppleRawCurrentCapacity", 2000},
                    {"DesignCapacity", 4000},
                    {"AppleRawMaxCapacity", 3600},
                    {"Temperature", 3150},
                    {"Voltage", (std::int64_t{1} << 32) + 4123}};
    m_power.setReading(r);
    EXPECT_EQ(call("getThePellox"), integers({-420, 12, 2000, 4000, 3600, 3150, 4123}));

    // A missing property gives 0 in its own slot and moves no other figure.
    r.properties.erase("CycleCount");
    m_power.setReading(r);
    EXPECT_EQ(call("getThePellox"), integers({-420, 0, 2000, 4000, 3600, 3150, 4123}));
}

TEST_F(PelloxServerTest, ReadingTheFiguresNotesTheBatteryAndWhenAnotherTookItsPlace) {
    PowerReading r;
    r.batteries = {{"SMP", "5B10W13930", "1234"}};
    m_power.setReading(r);
    call("getThePellox");
    // The identity joins the battery's three fields as first, a space, second, ", serial ", third.
    // The first battery seen has nothing before it, so no change time is stored.
    EXPECT_EQ(stored("BatteryIdentity"), Value("SMP 5B10W13930, serial 1234"));
    EXPECT_EQ(stored("BatteryChanged"), std::nullopt);

    // The same battery again, and one that names nothing, change nothing.
    m_clock.advance(std::chrono::hours(1));
    call("getThePellox");
    r.batteries = {{}};
    m_power.setReading(r);
    call("getThePellox");
    EXPECT_EQ(stored("BatteryChanged"), std::nullopt);

    // Only the serial differs, which is enough to count as another battery.
    r.batteries = {{"SMP", "5B10W13930", "5678"}};
    m_power.setReading(r);
    m_clock.advance(std::chrono::hours(1));
    call("getThePellox");
    EXPECT_EQ(stored("BatteryIdentity"), Value("SMP 5B10W13930, serial 5678"));
    // The change is stamped with the clock's time at that reading, two manual hours after the
    // start.
    EXPECT_EQ(stored("BatteryChanged"), Value(m_clock.now()));
}

// The state every client shows comes from here, decided from the driver's status and never from
// the current's sign; with no battery the reply says so and nothing else.
TEST_F(PelloxServerTest, BatteryStateFromTheSameBatteryAsTheFigures) {
    EXPECT_EQ(call("getBatteryState"), Value(Dictionary{{"present", Value(0)}}));

    PowerReading r;
    // The current is positive here, yet the Unplugged case still answers "unplugged", which shows
    // the current plays no part in the state.
    r.properties = {{"InstantAmperage", 300}, {"AppleRawCurrentCapacity", 2000}};
    auto reply = [](const char* state, const char* identity) {
        return Value(Dictionary{
            {"present", Value(1)}, {"state", Value(state)}, {"identity", Value(identity)}});
    };
    const struct {
        ChargingState state;
        const char* text;
    } cases[] = {
        {ChargingState::NotDetermined, "unknown"},
        {ChargingState::Unplugged, "unplugged"},
        {ChargingState::Charging, "charging"},
        {ChargingState::Full, "full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        r.state = c.state;
        m_power.setReading(r);
        // No batteries are listed, so the identity is the empty string while present is still 1.
        EXPECT_EQ(call("getBatteryState"), reply(c.text, ""));
    }

    r.state = ChargingState::Charging;
    // chargeLimit is a key of the reply only when the reading has a limit; the earlier replies had
    // none.
    r.chargeLimit = 80;
    r.batteries = {{"SMP", "5B10W13930", "1234"}};
    m_power.setReading(r);
    Value limited = reply("charging", "SMP 5B10W13930, serial 1234");
    limited.mutableDictionary()->emplace("chargeLimit", Value(80));
    EXPECT_EQ(call("getBatteryState"), limited);
}

TEST_F(PelloxServerTest, SetBoolStoresTrueOnlyForTheNumberOne) {
    // Only integer 1, boolean true and real 1.0 store true. Every other value, a missing one
    // included, stores false rather than leaving the key alone.
    const struct {
        const char* what;
        std::optional<Value> flag;
        bool expected;
    } cases[] = {
        {"integer 1", Value(1), true},       {"integer 2", Value(2), false},
        {"integer 0", Value(0), false},      {"boolean true", Value(true), true},
        {"real 1.0", Value(1.0), true},      {"real 1.5", Value(1.5), false},
        {"string \"1\"", Value("1"), false}, {"missing", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dictionary args{{"key", Value("oledMode")}};
        if (c.flag) args.emplace("bool", *c.flag);
        // A setter sends no reply, so the call gives nullopt.
        EXPECT_EQ(call("setBool:", args), std::nullopt);
        EXPECT_EQ(stored("oledMode"), Value(c.expected));
        // getBool replies with integer 1 or 0, not a boolean.
        EXPECT_EQ(call("getBool:", Dictionary{{"forKey", Value("oledMode")}}),
                  Value(c.expected ? 1 : 0));
    }
}

TEST_F(PelloxServerTest, SetIntegerNeverStoresZero) {
    // The cases run in order on one key, so each expectation carries the value left by the cases
    // above it. 0, a missing integer, a string and 2^32 all leave the stored value as it was. 2^32
    // - 3 keeps its low 32 bits read as signed, giving -3. 2^32 has low bits 0 and so counts as
    // zero. 21600.9 is cut to 21600.
    const struct {
        const char* what;
        std::optional<Value> integer;
        std::optional<Value> expected;
    } cases[] = {
        {"first value", Value(5), Value(5)},
        {"0 keeps the value", Value(0), Value(5)},
        {"missing keeps the value", std::nullopt, Value(5)},
        {"a string keeps the value", Value("7"), Value(5)},
        {"low 32 bits, signed", Value((std::int64_t{1} << 32) - 3), Value(-3)},
        {"a multiple of 2^32 is 0", Value(std::int64_t{1} << 32), Value(-3)},
        {"a real is truncated", Value(21600.9), Value(21600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dictionary args{{"key", Value("AverageTime")}};
        if (c.integer) args.emplace("integer", *c.integer);
        call("setInteger:", args);
        EXPECT_EQ(stored("AverageTime"), c.expected);
    }
}

TEST_F(PelloxServerTest, SetObjectStoresAnyValueAndNeverRemoves) {
    // A list of dictionaries, to show a nested value is stored and read back unchanged.
    Value log(Array{Value(Dictionary{{"drain", Value(-312)}})});
    call("setObject:", Dictionary{{"key", Value("DrainAvarageLog")}, {"object", log}});
    EXPECT_EQ(stored("DrainAvarageLog"), log);
    call("setObject:", Dictionary{{"key", Value("DrainAvarageLog")}});
    EXPECT_EQ(stored("DrainAvarageLog"), log);
    // A key that is not a string names nothing.
    call("setObject:", Dictionary{{"key", Value(3)}, {"object", Value("x")}});
    EXPECT_EQ(stored("3"), std::nullopt);
}

TEST_F(PelloxServerTest, GettersReadWhatAnotherProcessWrote) {
    // Make the service's handle read once, so a stale cache would show.
    call("getObject:", Dictionary{{"forKey", Value("CulpritLog")}});
    Value list(Array{Value(1), Value(2)});
    storeDirectly("CulpritLog", list);
    storeDirectly("hasAsked", Value(true));
    // All three getters see the direct writes, so none of them answers from what the service's
    // handle read before.
    EXPECT_EQ(call("getObject:", Dictionary{{"forKey", Value("CulpritLog")}}), list);
    // getInteger replies with whatever is stored, here the list, without turning it into a number.
    EXPECT_EQ(call("getInteger:", Dictionary{{"forKey", Value("CulpritLog")}}), list);
    EXPECT_EQ(call("getBool:", Dictionary{{"forKey", Value("hasAsked")}}), Value(1));
}

// A long log goes out while it is read. A chunk that turns out damaged before any of it went
// makes the log absent, as ever; one found after part of it went ends the connection, so that the
// caller takes nothing cut short for the log. Either way the service serves on.
TEST_F(PelloxServerTest, ALongLogDamagedPartWayIsNeverTakenForAWholeOne) {
    // 20000 entries span at least 61 chunks, which the one-row update below confirms for the
    // offset 60.
    Array log;
    for (int i = 0; i < 20000; ++i)
        log.push_back(Value(Dictionary{{"drain", Value(-100 - i % 50)},
                                       {"time", Value(DateTime(std::chrono::hours(6) * i))}}));
    const Dictionary forKey{{"forKey", Value("DrainAvarageLog")}};
    for (const int damagedChunk : {0, 60}) {
        SCOPED_TRACE("chunk " + std::to_string(damagedChunk));
        // Storing the log again each round restores the chunk damaged in the round before.
        storeDirectly("DrainAvarageLog", Value(log));
        // Gives the encoded reply; its ok() is false when the connection ends without one, as the
        // second round expects.
        auto whole = m_client->tryCallEncoded("getObject:", forKey);
        ASSERT_TRUE(whole.ok() && *whole);
        EXPECT_EQ(*ValueCodec::decode((*whole)->data(), (*whole)->size()), Value(log));

        sqlite3* db = nullptr;
        // The test opens the service's database file itself to damage one stored chunk.
        ASSERT_EQ(sqlite3_open((m_dir / "state" / "preferences.db").c_str(), &db), SQLITE_OK);
        const Data damage = ValueCodec::encode(Value(7));
        sqlite3_stmt* update = nullptr;
        // Picks the chunk row at the given offset in chunk order, so 0 is the first chunk and 60
        // the sixty-first. It overwrites that row's blob with the encoding of the integer 7, which
        // is not a piece of the list.
        sqlite3_prepare_v2(db,
                           "UPDATE list_chunks SET value=?1 WHERE key='DrainAvarageLog' AND "
                           "chunk=(SELECT chunk FROM list_chunks WHERE key='DrainAvarageLog' "
                           "ORDER BY chunk LIMIT 1 OFFSET ?2)",
                           -1, &update, nullptr);
        // SQLITE_STATIC is enough since damage lives until the statement is finalized.
        sqlite3_bind_blob(update, 1, damage.data(), static_cast<int>(damage.size()), SQLITE_STATIC);
        sqlite3_bind_int(update, 2, damagedChunk);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
        // Exactly one row changed, so the offset named a chunk that exists.
        ASSERT_EQ(sqlite3_changes(db), 1);
        sqlite3_finalize(update);
        sqlite3_close(db);

        auto damaged = m_client->tryCallEncoded("getObject:", forKey);
        // Damage in the first chunk is found before anything is sent, so the reply is the empty
        // list given for an absent log.
        if (damagedChunk == 0) {
            ASSERT_TRUE(damaged.ok() && *damaged);
            EXPECT_EQ(*ValueCodec::decode((*damaged)->data(), (*damaged)->size()), Value(Array{}));
        } else {
            // Damage part way shows as a failed call, not as a shorter list.
            EXPECT_FALSE(damaged.ok());
        }
        // hasAsked is absent in this test, so 0 here shows the service still answers after
        // dropping the connection.
        EXPECT_EQ(call("getBool:", Dictionary{{"forKey", Value("hasAsked")}}), Value(0));
    }
}

TEST_F(PelloxServerTest, AbsentKeysAndAbsentMapsGetTheFixedReplies) {
    Dictionary absentKey{{"forKey", Value("BarCount")}};
    EXPECT_EQ(call("getObject:", absentKey), Value(Array{}));
    EXPECT_EQ(call("getInteger:", absentKey), Value(0));
    EXPECT_EQ(call("getBool:", absentKey), Value(0));
    EXPECT_EQ(call("getObject:"), Value(Array{}));
    EXPECT_EQ(call("getInteger:"), Value(0));
    EXPECT_EQ(call("getBool:"), Value(0));

    // A stored value that the setters below must leave untouched, since none of them gets a map.
    storeDirectly("BarCount", Value(9));
    for (const char* setter : {"setBool:", "setInteger:", "setObject:"}) {
        SCOPED_TRACE(setter);
        // Without a map a setter replies nothing and writes nothing.
        EXPECT_EQ(call(setter), std::nullopt);
    }
    EXPECT_EQ(stored("BarCount"), Value(9));
}

TEST_F(PelloxServerTest, GetNewestRepliesWithTheEndOfAListAsStoredNow) {
    Array averages;
    for (int i = 0; i < 5; ++i) averages.push_back(Value(Dictionary{{"drain", Value(-100 - i)}}));
    // tail(n) is the last n stored entries, e.g. tail(2) holds drains -103 and -104.
    auto tail = [&](std::size_t n) {
        return Value(Array(averages.end() - static_cast<std::ptrdiff_t>(n), averages.end()));
    };
    storeDirectly("DrainAvarageLog", Value(averages));
    // BarCount holds an integer, for the case of a key that is not a list.
    storeDirectly("BarCount", Value(5));
    // A count above the list's size gives the whole list. Zero, a negative or a missing count, an
    // absent key, a non-list value and no map all give an empty list.
    struct Case {
        const char* what;
        std::optional<Dictionary> arguments;
        Value expected;
    };
    // clang-format off
    const Case cases[] = {
        {"the last two",      Dictionary{{"forKey", Value("DrainAvarageLog")}, {"count", Value(2)}},  tail(2)},
        {"more than stored",  Dictionary{{"forKey", Value("DrainAvarageLog")}, {"count", Value(99)}}, tail(5)},
        {"none asked",        Dictionary{{"forKey", Value("DrainAvarageLog")}, {"count", Value(0)}},  Value(Array{})},
        {"a negative count",  Dictionary{{"forKey", Value("DrainAvarageLog")}, {"count", Value(-3)}}, Value(Array{})},
        {"no count",          Dictionary{{"forKey", Value("DrainAvarageLog")}},                       Value(Array{})},
        {"an absent key",     Dictionary{{"forKey", Value("CulpritLog")}, {"count", Value(2)}},       Value(Array{})},
        {"not a list",        Dictionary{{"forKey", Value("BarCount")}, {"count", Value(2)}},         Value(Array{})},
        {"no argument map",   std::nullopt,                                                           Value(Array{})},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(call("getNewest:", c.arguments), c.expected) << c.what;

    // What another process appended since is in the reply.
    averages.push_back(Value(Dictionary{{"drain", Value(-300)}}));
    // The appended -300 entry, written through the other handle, is what tail(1) now holds.
    storeDirectly("DrainAvarageLog", Value(averages));
    EXPECT_EQ(
        call("getNewest:", Dictionary{{"forKey", Value("DrainAvarageLog")}, {"count", Value(1)}}),
        tail(1));
}

// Builds the argument map of one setListPiece call on DrainAvarageLog, with last sent as integer 1
// or 0.
Dictionary piece(std::string_view session, std::int64_t number, Value elements, bool last) {
    return Dictionary{{"key", Value("DrainAvarageLog")},
                      {"session", Value(session)},
                      {"piece", Value(number)},
                      {"elements", std::move(elements)},
                      {"last", Value(last ? 1 : 0)}};
}

// A list written in pieces is stored whole at its last piece, as one change; until then, and
// when the writer vanishes or a piece comes out of turn, the key keeps its old value.
TEST_F(PelloxServerTest, ListInPiecesIsStoredWholeAtTheLastPieceOrNotAtAll) {
    // The old value that each refused or unfinished write must leave in place.
    storeDirectly("DrainAvarageLog", integers({7}));
    const Value count1 = Value(Dictionary{{"count", Value(1)}});

    // The writer goes away after two of three pieces.
    {
        // A client of its own, so that leaving this scope closes the connection that owns session
        // a.
        auto writer = IpcCenter::named("com.pellox.pelloxServer", m_options.ipc);
        // Each accepted piece replies with the running total of elements received in its session:
        // 1, then 1 + 2 = 3.
        EXPECT_EQ(writer->call("setListPiece:", piece("a", 0, integers({1}), false)), count1);
        EXPECT_EQ(writer->call("setListPiece:", piece("a", 1, integers({2, 3}), false)),
                  Value(Dictionary{{"count", Value(3)}}));
        EXPECT_EQ(stored("DrainAvarageLog"), integers({7}));
    }
    // The writer's connection is gone and its two pieces were dropped, not stored.
    EXPECT_EQ(stored("DrainAvarageLog"), integers({7}));
    EXPECT_EQ(call("getObject:", Dictionary{{"forKey", Value("DrainAvarageLog")}}), integers({7}));

    // Pieces out of turn, or of a write no longer under way, are refused and write nothing.
    const struct {
        const char* what;
        Dictionary first;
        Dictionary next;
    } refused[] = {
        // clang-format off
        {"a piece skipped",     piece("b", 0, integers({1}), false), piece("b", 2, integers({2}), true)},
        {"elements not a list", piece("c", 0, integers({1}), false), piece("c", 1, Value(2), true)},
        {"another session",     piece("d", 0, integers({1}), false), piece("e", 1, integers({2}), true)},
        // clang-format on
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        call("setListPiece:", c.first);
        const std::optional<Value> reply = call("setListPiece:", c.next);
        const Dictionary* answer = reply ? reply->dictionary() : nullptr;
        // A refusal is a reply dictionary with an error key, not a missing reply.
        ASSERT_TRUE(answer && answer->count("error")) << (reply ? describe(*reply) : "none");
        EXPECT_EQ(stored("DrainAvarageLog"), integers({7}));
    }
    // The write after a refused one is refused too: its session was dropped.
    EXPECT_TRUE(
        call("setListPiece:", piece("b", 3, integers({4}), true))->dictionary()->count("error"));

    // A whole write, after all that, is stored as sent.
    EXPECT_EQ(call("setListPiece:", piece("f", 0, integers({1, 2}), false)),
              Value(Dictionary{{"count", Value(2)}}));
    // The last piece stores the whole list in one change and still replies with the total, 3.
    EXPECT_EQ(call("setListPiece:", piece("f", 1, integers({3}), true)),
              Value(Dictionary{{"count", Value(3)}}));
    EXPECT_EQ(stored("DrainAvarageLog"), integers({1, 2, 3}));
}

TEST_F(PelloxServerTest, ClearTheLogsEmptiesTheDomainThenRestartsTheHost) {
    storeDirectly("AverageTime", Value(21600));
    storeDirectly("oledMode", Value(true));
    m_client->send("clearTheLogs");
    call("sync");  // handlers run one at a time: the wipe is done once this returns
    EXPECT_EQ(stored("AverageTime"), std::nullopt);
    EXPECT_EQ(stored("oledMode"), std::nullopt);
    // respring asks for the second of the two stop requests counted below.
    m_client->send("respring");
    call("sync");
    // Each restart stops this process and starts no program that could reach another.
    EXPECT_EQ(m_runner.stopRequests(), 2);
    EXPECT_TRUE(m_runner.started().empty());
}

TEST_F(PelloxServerTest, DeviceIdentifierIsDerivedAndAbsentWithoutAMachineId) {
    auto udid = call("getUDID");
    ASSERT_TRUE(udid && udid->string());
    // The identifier matches what DeviceId derives from the file and differs from the raw file
    // text.
    EXPECT_EQ(*udid->string(), m_deviceId->identifier());
    EXPECT_NE(*udid->string(), "3d1219c7c4c5404aaa1f6d2a48adfda4");
    std::filesystem::remove(m_dir / "machine-id");
    // With the file gone the service replies nothing, so the identifier follows the file as it is
    // at the call.
    EXPECT_EQ(call("getUDID"), std::nullopt);
}

}  // namespace
}  // namespace pellox
