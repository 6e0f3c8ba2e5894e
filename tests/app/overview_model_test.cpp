// The overview's refresh rules and life-cycle decisions, through a fake service.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "app/shell/FittingLabel.h"
#include "app/shell/WrappingLabel.h"
#include "app/shell/mainCell.h"
#include "common/IpcProtocol.h"
#include "common/PreferenceKeys.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeService.h"

namespace pellox::test {
namespace {

using Row = OverviewFigures::Row;

// Builds a statistics reply in the order the cases rely on: current in mA (negative while
// draining, positive while charging), a fixed cycle count of 17, capacity in mAh, design capacity,
// full-charge maximum, temperature in hundredths of a degree (3150 shows as 31.5℃) and voltage in
// mV.
Value statistics(std::int32_t current, std::int32_t capacity, std::int32_t design, std::int32_t max,
                 std::int32_t temperature = 3150, std::int32_t voltage = 4123) {
    return Value(Array{Value(current), Value(17), Value(capacity), Value(design), Value(max),
                       Value(temperature), Value(voltage)});
}

// The service's battery state reply for a battery in `state`.
Value batteryReply(BatteryState state) {
    namespace States = IpcProtocol::BatteryReply::States;
    // Maps each battery state to the fake service's matching reply.
    switch (state) {
        case BatteryState::Unplugged:
            return FakeService::batteryState(States::Unplugged);
        case BatteryState::Charging:
            return FakeService::batteryState(States::Charging);
        case BatteryState::Full:
            return FakeService::batteryState(States::Full);
        case BatteryState::NotDetermined:
            // NotDetermined breaks out of the switch, so it and any value outside the enum get the
            // Unknown reply.
            break;
    }
    return FakeService::batteryState(States::Unknown);
}

// Builds a drain log of {"drain": d} entries in the order given; the tests treat the last entry as
// the newest.
Value drains(std::initializer_list<std::int32_t> values) {
    Array log;
    for (auto d : values) log.push_back(Value(Dictionary{{"drain", Value(d)}}));
    return Value(log);
}

class OverviewModelTest : public ::testing::Test {
protected:
    // application() runs first so a Qt application exists before any model or widget is built. The
    // members are declared service, api, model, so they are destroyed model first and service
    // last, and neither the model nor the client outlives the service they were built from.
    OverviewModelTest() {
        application();
        api = std::make_unique<ApiClient>(service, QStringLiteral("http://127.0.0.1:9"));
        model = std::make_unique<OverviewModel>(service, *api);
    }

    // Column 0 is the title, 1 the description, and any other number the value, rendered as the
    // user would see it.
    QString shown(Row row, int column) {
        const OverviewRow& r = model->figures().row(row);
        const OverviewText& t = column == 0 ? r.title : column == 1 ? r.description : r.value;
        return OverviewModel::display(t);
    }

    FakeService service;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OverviewModel> model;
};

// Texts show as their keys here: the tests load no translation.
TEST_F(OverviewModelTest, RefreshFillsTheCardsFromTheServiceAndTheBatteryState) {
    // Each case runs one refresh on a fresh service and checks one text of one row.
    struct Case {
        const char* what;
        Value stats;
        Value log;
        BatteryState state;
        Row row;
        // A pointer to member, so one case can pick the title, description or value of its row.
        OverviewText OverviewRow::*text;
        QString expected;
    };
    // Health is maximum over design: 3600/4000 is 90.00 (great), 3599/4000 rounds to 89.98 (good),
    // 3396/4000 is 84.90 (poor), and 11000/10000 is 110.00% of design, shown as health 100.00%. A
    // design capacity of 0 gives "unknown".
    constexpr auto title = &OverviewRow::title;
    constexpr auto description = &OverviewRow::description;
    // Unplugged time is capacity over drain: with log {-300, -620} the newest, -620, is out of
    // range, so 2000/300 gives 6h 40m. An empty log falls back to the current, 2100/420 giving 5h
    // 0m. Charging time is (maximum minus capacity) over current: (3000-2400)/300 gives 2h 0m.
    constexpr auto value = &OverviewRow::value;
    constexpr auto unplugged = BatteryState::Unplugged;
    // clang-format off
    const Case cases[] = {
        {"health 90.00 is great",        statistics(-300, 2000, 4000, 3600), drains({}),           unplugged,                   Row::Health,      value,       "great"},
        {"health 90.00 described",       statistics(-300, 2000, 4000, 3600), drains({}),           unplugged,                   Row::Health,      description, "Your current battery health is 90.00%"},
        {"temperature",                  statistics(-300, 2000, 4000, 3600), drains({}),           unplugged,                   Row::Temperature, value,       QStringLiteral("31.5\u2103")},
        {"voltage",                      statistics(-300, 2000, 4000, 3600), drains({}),           unplugged,                   Row::Voltage,     value,       "4123 mV"},
        {"cycles",                       statistics(-300, 2000, 4000, 3600), drains({}),           unplugged,                   Row::Cycles,      value,       "17"},
        {"health 89.98 is good",         statistics(-300, 2000, 4000, 3599), drains({}),           unplugged,                   Row::Health,      value,       "good"},
        {"health 84.90 is poor",         statistics(-300, 2000, 4000, 3396), drains({}),           unplugged,                   Row::Health,      value,       "poor"},
        {"no design capacity",           statistics(-300, 2000, 0, 3600),    drains({}),           unplugged,                   Row::Health,      value,       "unknown"},
        {"no design capacity, said",     statistics(-300, 2000, 0, 3600),    drains({}),           unplugged,                   Row::Health,      description, "Your battery does not report its capacities"},
        {"over-full pack",               statistics(-300, 2000, 10000, 11000), drains({}),         unplugged,                   Row::Health,      description, "Health 100.00%: full charge 110.00% of design"},
        {"newest drain out of range",    statistics(-100, 2000, 4000, 3600), drains({-300, -620}), unplugged,                   Row::Time,        value,       "6h, 40m"},
        {"unplugged estimate",           statistics(-100, 2000, 4000, 3600), drains({-300, -620}), unplugged,                   Row::Time,        description, "estimateTillDeath"},
        {"unplugged discharges",         statistics(-100, 2000, 4000, 3600), drains({-300, -620}), unplugged,                   Row::Discharge,   title,       "discharge"},
        {"the raw current shows",        statistics(-100, 2000, 4000, 3600), drains({-300, -620}), unplugged,                   Row::Discharge,   value,       "-100 mA"},
        {"empty log, the current",       statistics(-420, 2100, 4000, 3600), drains({}),           unplugged,                   Row::Discharge,   value,       "-420 mA"},
        {"empty log, time from it",      statistics(-420, 2100, 4000, 3600), drains({}),           unplugged,                   Row::Time,        value,       "5h, 0m"},
        {"charging, time to full",       statistics(300, 2400, 4000, 3000),  drains({}),           BatteryState::Charging,      Row::Time,        value,       "2h, 0m"},
        {"charging, described",          statistics(300, 2400, 4000, 3000),  drains({}),           BatteryState::Charging,      Row::Time,        description, "timeTillCharged"},
        {"charging, titled",             statistics(300, 2400, 4000, 3000),  drains({}),           BatteryState::Charging,      Row::Discharge,   title,       "charge"},
        {"charging, flowing in",         statistics(300, 2400, 4000, 3000),  drains({}),           BatteryState::Charging,      Row::Discharge,   description, "chargingYourDevice"},
        {"state unknown",                statistics(-300, 2000, 4000, 3600), drains({}),           BatteryState::NotDetermined, Row::Time,        value,       "unknown"},
        {"state unknown, described",     statistics(-300, 2000, 4000, 3600), drains({}),           BatteryState::NotDetermined, Row::Time,        description, "unknownState"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new service, client and model per case, so no text kept from an earlier case's refresh
        // can stand in for this one's.
        FakeService fresh;
        ApiClient freshApi(fresh, QStringLiteral("http://127.0.0.1:9"));
        OverviewModel m(fresh, freshApi);
        fresh.battery = batteryReply(c.state);
        fresh.statistics = c.stats;
        fresh.put(PrefKey::DrainAvarageLog, c.log);
        // The spy is attached before the refresh so it counts exactly the reloads that refresh
        // causes.
        QSignalSpy reloads(&m, &OverviewModel::tableChanged);
        m.setThePellox();
        // One refresh emits exactly one tableChanged.
        EXPECT_EQ(reloads.count(), 1);
        EXPECT_EQ(OverviewModel::display(m.figures().row(c.row).*c.text), c.expected);
    }
}

// A refresh asks for the newest averages only, and for older ones only while none of those gives
// the rate, so the estimate is the one the whole log gives.
TEST_F(OverviewModelTest, RefreshFetchesOnlyTheNewestAveragesTheRateNeeds) {
    // In-range entries (-300) come first and out-of-range entries (-620) after them, so the
    // out-of-range ones are the newest.
    auto log = [](int inRange, int outOfRange) {
        Array entries;
        for (int i = 0; i < inRange; ++i)
            entries.push_back(Value(Dictionary{{"drain", Value(-300)}}));
        for (int i = 0; i < outOfRange; ++i)
            entries.push_back(Value(Dictionary{{"drain", Value(-620)}}));
        return Value(std::move(entries));
    };
    struct Case {
        const char* what;
        Value log;
        const char* time;  // 2000 mAh at 300 mA, or at the current's 100 mA
        // How many getNewest requests the refresh may make before it has a usable rate.
        std::size_t fetches;
    };
    // clang-format off
    const Case cases[] = {
        {"newest in range",                 log(100, 0),   "6h, 40m", 1},
        {"in range behind twenty newer",    log(80, 20),   "6h, 40m", 2},
        {"in range behind three hundred",   log(5, 300),   "6h, 40m", 3},
        {"a short log without any",         log(0, 10),    "20h, 0m", 1},
        {"exactly one request's worth",     log(0, 16),    "20h, 0m", 2},
        {"empty",                           log(0, 0),     "20h, 0m", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        FakeService fresh;
        ApiClient freshApi(fresh, QStringLiteral("http://127.0.0.1:9"));
        OverviewModel m(fresh, freshApi);
        // The current of -100 mA is the fallback: 2000/100 gives 20h 0m when no entry is in range.
        fresh.statistics = statistics(-100, 2000, 4000, 3600);
        fresh.put(PrefKey::DrainAvarageLog, c.log);
        m.setThePellox();
        EXPECT_EQ(OverviewModel::display(m.figures().row(Row::Time).value), QString(c.time))
            << c.what;
        // A full first answer, as with 16 entries, leads to one more request even when nothing
        // older exists; with five usable entries behind 300 newer ones, three requests are enough,
        // so later requests reach further back than the first.
        EXPECT_EQ(fresh.count("getNewest:DrainAvarageLog"), c.fetches) << c.what;
        // The whole log is never fetched with getObject.
        EXPECT_EQ(fresh.count("getObject:DrainAvarageLog"), 0u) << c.what;
    }
}

// Charging at 200 mA from 2500 to a 3000 mAh maximum gives 500/200, 2.5 hours, shown as 2h 30m.
TEST_F(OverviewModelTest, ChargingWithoutDrainThenFullKeepsTheLastEstimate) {
    service.statistics = statistics(200, 2500, 4000, 3000);
    service.battery = batteryReply(BatteryState::Charging);
    model->setThePellox();
    EXPECT_EQ(shown(Row::Time, 2), QStringLiteral("2h, 30m"));

    // A current of 0 gives no finite time, so the earlier estimate and its charging description
    // stay.
    service.statistics = statistics(0, 2500, 4000, 3000);
    model->setThePellox();
    EXPECT_EQ(shown(Row::Time, 2), QStringLiteral("2h, 30m"));  // drain 0: not finite
    EXPECT_EQ(shown(Row::Time, 1), QStringLiteral("timeTillCharged"));

    // Once full, the discharge card goes back to its draining texts, but the time card still holds
    // the last charging estimate and description.
    service.battery = batteryReply(BatteryState::Full);
    model->setThePellox();
    EXPECT_EQ(shown(Row::Discharge, 0), QStringLiteral("discharge"));
    EXPECT_EQ(shown(Row::Discharge, 1), QStringLiteral("drainingFromYourDevice"));
    EXPECT_EQ(shown(Row::Time, 2), QStringLiteral("2h, 30m"));
    EXPECT_EQ(shown(Row::Time, 1), QStringLiteral("timeTillCharged"));
}

TEST_F(OverviewModelTest, NoStatisticsKeepThePreviousTextsAndZerosShowNoNan) {
    // A valid refresh first, so there are texts to keep.
    service.statistics = statistics(-350, 2000, 4000, 3600);
    model->setThePellox();
    const QString before = shown(Row::Discharge, 2);

    // No reply, an array too short to hold the statistics, and a non-array each count as no
    // statistics and leave the discharge value as it was.
    for (auto reply : {std::optional<Value>{}, std::optional<Value>(Value(Array{Value(1)})),
                       std::optional<Value>(Value("text"))}) {
        service.statistics = reply;
        model->setThePellox();
        EXPECT_EQ(shown(Row::Discharge, 2), before);
    }

    // All zeros are valid statistics: health turns to the no-capacities texts, while zero drain
    // gives no finite time.
    service.statistics = statistics(0, 0, 0, 0, 0, 0);
    // The time text is taken before the refresh so the check shows that it is left as it was.
    const QString time = shown(Row::Time, 2);
    model->setThePellox();
    EXPECT_EQ(shown(Row::Health, 1), QStringLiteral("Your battery does not report its capacities"));
    EXPECT_EQ(shown(Row::Health, 2), QStringLiteral("unknown"));
    EXPECT_EQ(shown(Row::Time, 2), time);
}

// On a machine without a system battery the screen shows the notice, and what can still be seen,
// in place of the cards; they come back with a battery.
TEST_F(OverviewModelTest, NoBatteryShowsTheNoticeInPlaceOfTheCards) {
    // A reply with no state and false makes the model see no system battery.
    service.statistics = statistics(0, 0, 0, 0, 0, 0);
    service.battery = FakeService::batteryState({}, false);
    // A model of its own, built while the battery is absent, so the screen's first layout already
    // shows the notice.
    OverviewModel absentModel(service, *api);
    pelloxViewController screen(absentModel);
    // The beat is stopped so only the explicit refreshes below change the figures.
    absentModel.stopTimer();
    screen.resize(400, 860);
    screen.show();
    ASSERT_TRUE(absentModel.figures().noBattery());
    EXPECT_FALSE(screen.noBatteryView()->isHidden());
    EXPECT_TRUE(screen.tableView()->isHidden());
    // "Live readings" would say what is not there.
    EXPECT_TRUE(screen.subheading()->isHidden());
    // The notice's label texts are joined in child order, so the check also fixes the order of the
    // three keys.
    QStringList texts;
    for (QLabel* label : screen.noBatteryView()->findChildren<QLabel*>()) texts << label->text();
    const QString all = texts.join(QLatin1Char('|'));
    EXPECT_TRUE(
        all.contains(QStringLiteral("noBattery|noBatteryRecordsNothing|noBatteryStillShown")))
        << all.toStdString();

    // With a battery again, one refresh brings the cards and subheading back and hides the notice;
    // 2000/300 gives 6h 40m.
    service.battery = batteryReply(BatteryState::Unplugged);
    service.statistics = statistics(-300, 2000, 4000, 3600);
    absentModel.setThePellox();
    EXPECT_FALSE(absentModel.figures().noBattery());
    EXPECT_TRUE(screen.noBatteryView()->isHidden());
    EXPECT_FALSE(screen.tableView()->isHidden());
    EXPECT_FALSE(screen.subheading()->isHidden());
    EXPECT_EQ(screen.cell(Row::Time)->specificValue()->text(), QStringLiteral("6h, 40m"));
}

// The host says whether it can tell idle from active use; the screen says it under the cards.
TEST_F(OverviewModelTest, SaysWhetherIdleCanBeToldFromActiveUse) {
    service.statistics = statistics(-300, 2000, 4000, 3600);
    pelloxViewController screen(*model);
    // The beat is stopped so the screen only follows the explicit refreshes.
    model->stopTimer();
    // With no idle-detection key stored, the note is hidden from the start.
    EXPECT_TRUE(screen.idleNote()->isHidden());

    // The host's value is stored raw; the model turns "lockedOnly" into the unavailable texts and
    // "logind" into the working ones.
    service.store[std::string(PrefKey::IdleDetection)] = Value("lockedOnly");
    model->setThePellox();
    ASSERT_TRUE(model->idleDetection());
    EXPECT_EQ(OverviewModel::display(model->idleDetection()->value),
              QStringLiteral("idleUnavailable"));
    EXPECT_FALSE(screen.idleNote()->isHidden());
    EXPECT_EQ(screen.idleNote()->text(),
              QStringLiteral("idleDetection: idleUnavailable. idleLockedOnly"));

    service.store[std::string(PrefKey::IdleDetection)] = Value("logind");
    model->setThePellox();
    EXPECT_EQ(screen.idleNote()->text(),
              QStringLiteral("idleDetection: idleWorking. idleByLogind"));

    // An older host says nothing.
    service.store.erase(std::string(PrefKey::IdleDetection));
    // With the key erased, idleDetection is empty again and the note hides.
    model->setThePellox();
    EXPECT_FALSE(model->idleDetection());
    EXPECT_TRUE(screen.idleNote()->isHidden());
}

TEST_F(OverviewModelTest, AppearingAsksForThePrivacyPolicyOnlyOnFirstUse) {
    // Only a user who has neither accepted the policy nor been asked is sent to it.
    struct Case {
        bool privacyPolicy;
        bool hasAsked;
        bool segue;
    };
    // clang-format off
    const Case cases[] = {
        {false, false, true},
        {true,  false, false},
        {false, true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The same model and service serve every case; put overwrites the two flags each time.
        SCOPED_TRACE(testing::Message() << c.privacyPolicy << c.hasAsked);
        service.put(PrefKey::PrivacyPolicy, Value(c.privacyPolicy));
        service.put(PrefKey::HasAsked, Value(c.hasAsked));
        // A new spy per case, so each count covers only that appearance.
        QSignalSpy segues(model.get(), &OverviewModel::segueRequested);
        model->viewDidAppear();
        ASSERT_EQ(segues.count(), c.segue ? 1 : 0);
        if (c.segue) {
            EXPECT_EQ(segues[0][0].toString(), QStringLiteral("showPrivacyPolicy"));
        }
    }
}

// The model keeps the start-up calls and the beat: once the view is loaded, the cards are filled,
// the server is asked for an update, and the cards refresh again on their own.
TEST_F(OverviewModelTest, LoadingTheViewRefreshesChecksForAnUpdateAndStartsTheBeat) {
    service.statistics = statistics(-300, 2000, 4000, 3600);
    // Loading reads the service once, fills the cards, starts the update check and starts the
    // beat.
    model->viewDidLoad();
    EXPECT_EQ(service.count("getThePellox"), 1u);
    EXPECT_EQ(shown(Row::Cycles, 2), QStringLiteral("17"));
    EXPECT_TRUE(model->checkingForUpdate());
    // A second getThePellox with no further call from the test shows that the beat refreshes on
    // its own.
    ASSERT_TRUE(waitUntil([&] { return service.count("getThePellox") > 1; }));
    // The beat is stopped before the fixture tears down the model and service.
    model->stopTimer();
}

// The window's first frame shows what the load read moments before, rather than wait for the same
// figures again; every later appearance reads afresh, and so does the first when the load had
// no answer.
TEST_F(OverviewModelTest, TheFirstAppearanceShowsTheLoadsReadUnlessItFailed) {
    struct Case {
        bool loadAnswered;
        std::size_t readsAfterFirstAppearance;
    };
    // Without statistics the load has no answer, so the first appearance reads again and the
    // counts differ by one.
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.loadAnswered);
        FakeService fresh;
        if (c.loadAnswered) fresh.statistics = statistics(-300, 2000, 4000, 3600);
        ApiClient freshApi(fresh, QStringLiteral("http://127.0.0.1:9"));
        OverviewModel loaded(fresh, freshApi);
        loaded.viewDidLoad();
        // The beat is stopped so only the load and the appearances call getThePellox.
        loaded.stopTimer();
        QSignalSpy reloads(&loaded, &OverviewModel::tableChanged);
        loaded.viewDidAppear();
        EXPECT_EQ(fresh.count("getThePellox"), c.readsAfterFirstAppearance);
        EXPECT_GE(reloads.count(), 1);
        // Any later appearance always reads once more.
        loaded.viewDidAppear();
        EXPECT_EQ(fresh.count("getThePellox"), c.readsAfterFirstAppearance + 1);
    }
}

}  // namespace
}  // namespace pellox::test
