/*
 * Turns the service's replies into the overview's card texts. BatteryCondition::fromReply and
 * BatteryStatistics::fromReply read the battery-state and statistics replies. refresh() takes
 * both, together with the drain log, and rewrites the cards held in m_rows through static rules
 * such as health, drainRate and timeText, which callers may also use on their own. m_timeEstimated
 * carries over between refreshes, so the time card keeps its last estimate when a new one cannot
 * be made. A card text is either a key or a literal, and english() resolves a key through
 * EnglishTexts.
 */
#include "app/client/OverviewFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/client/EnglishTexts.h"
#include "common/IpcProtocol.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

namespace {

OverviewText key(std::string_view k) {
    return OverviewText::key(k);
}
OverviewText literal(std::string_view s) {
    return OverviewText::literal(s);
}

// The numbers of a text as C's printf would write them, but "nan" and "inf" without the sign
// glibc gives a NaN, so the text does not depend on how the NaN came about.
std::string formatFixed(double value, const char* format) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

std::optional<BatteryStatistics> BatteryStatistics::fromReply(const std::optional<Value>& reply) {
    const Array* list = reply ? reply->array() : nullptr;
    // Only the first seven entries are read; any beyond them are ignored.
    if (!list || list->size() < 7) return std::nullopt;
    std::int32_t figures[7];
    for (std::size_t i = 0; i < 7; ++i) {
        const Value& v = (*list)[i];
        // A single entry among the seven that is neither an integer nor a boolean rejects the
        // whole reply.
        if (!v.integer() && !v.boolean()) return std::nullopt;
        figures[i] = static_cast<std::int32_t>(toInteger(&v));
    }
    return BatteryStatistics{figures[0], figures[1], figures[2], figures[3],
                             figures[4], figures[5], figures[6]};
}

OverviewFigures::OverviewFigures()
    : m_rows{{
          {key("discharge"), key("drainingFromYourDevice"), "bolt.fill", literal("0mA"),
           "discharge"},
          {key("cycles"), key("timesBeenCharged"), "repeat", literal("0"), "cycles"},
          {key("timeLeft"), key("estimateTillDeath"), "clock", literal("0h 0m"), "time"},
          {key("health"), key("overallHealth"), "heart.fill", literal("Good"), "health"},
          {key("temperature"), key("temperatureDesc"), "thermometer", literal("0"), "temperature"},
          {literal("Voltage"), literal("Output voltage of your battery"), "bolt.horizontal.fill",
           literal("0 mV"), "voltage"},
      }} {}

BatteryCondition BatteryCondition::absent() {
    BatteryCondition none;
    none.present = false;
    return none;
}

BatteryCondition BatteryCondition::fromReply(const std::optional<Value>& reply) {
    namespace Reply = IpcProtocol::BatteryReply;
    const Dictionary* members = reply ? reply->dictionary() : nullptr;
    // A reply that is not a dictionary gives the default: a present battery, state not determined,
    // limit 100.
    if (!members) return {};
    const Value* present = field(*members, Reply::Present);
    // Only a numeric Present equal to 0 means there is no battery; a missing or non-numeric
    // Present leaves the battery present.
    if (present && present->isNumber() && toInteger(present) == 0) return absent();
    // clang-format off
    static const struct {
        std::string_view text;
        BatteryState state;
    } states[] = {
        {Reply::States::Unplugged, BatteryState::Unplugged},
        {Reply::States::Charging,  BatteryState::Charging},
        {Reply::States::Full,      BatteryState::Full},
    };
    // clang-format on
    BatteryCondition battery;
    const std::string state = stringField(*members, Reply::State);
    // A state text that matches none of these leaves the state at NotDetermined.
    for (const auto& known : states) {
        if (known.text == state) battery.state = known.state;
    }
    const std::int64_t limit = integerField(*members, Reply::ChargeLimit, 100);
    // A limit outside 1 to 99, including the default of 100 used when the field is missing, leaves
    // chargeLimit at 100.
    if (limit > 0 && limit < 100) battery.chargeLimit = static_cast<int>(limit);
    battery.identity = stringField(*members, Reply::Identity);
    return battery;
}

bool OverviewFigures::refresh(const std::optional<Value>& statistics,
                              const std::optional<Value>& drainAverageLog,
                              BatteryCondition battery) {
    const BatteryState state = battery.state;
    // This is checked before the statistics are parsed, so a missing battery is reported even when
    // the statistics reply cannot be read.
    if (!battery.present) {
        // The service's figures are all zeros then: nothing in them to show.
        m_noBattery = noBatteryNotice();
        return true;
    }
    auto s = BatteryStatistics::fromReply(statistics);
    // Returning here leaves m_noBattery as the previous refresh set it.
    if (!s) return false;
    m_noBattery.reset();

    const std::optional<double> h = health(*s);
    m_rows[Health].description = literal(healthDescription(h));

    const double rate = drainRate(drainAverageLog, s->current);
    OverviewRow& discharge = m_rows[Discharge];
    OverviewRow& time = m_rows[Time];
    // A drain of 0 makes no finite time: the last estimate stays.
    auto showTime = [&](double hours) {
        if (auto text = timeText(hours)) {
            time.value = literal(*text);
            m_timeEstimated = true;
        }
    };
    // A full battery, or one reading at or above its full capacity, leaves the time card's value
    // and description as they were.
    if (state == BatteryState::Full || s->currentCapacity >= s->maxCapacity) {
        discharge.title = key("discharge");
        discharge.description = key("drainingFromYourDevice");
    } else if (state == BatteryState::Charging) {
        time.description = key("timeTillCharged");
        // For example, a full capacity of 5000 mAh at limit 80 targets 4000; from 3000 mAh at a
        // rate of 250 mA that is 4 hours, "4h, 0m". A battery already at or past the target gets 0
        // hours from max().
        const double target = static_cast<double>(s->maxCapacity) * battery.chargeLimit / 100;
        const double hours = std::max(0.0, target - s->currentCapacity) / rate;
        showTime(hours);
        discharge.title = key("charge");
        discharge.description = key("chargingYourDevice");
    } else if (state == BatteryState::Unplugged) {
        // For example, 2000 mAh at a rate of 250 mA gives 8 hours.
        const double hours = static_cast<double>(s->currentCapacity) / rate;
        showTime(hours);
        time.description = key("estimateTillDeath");
        discharge.title = key("discharge");
        discharge.description = key("drainingFromYourDevice");
    } else {
        // A state that is not determined attempts no estimate; m_timeEstimated keeps its value.
        time.description = key("unknownState");
        time.value = key("unknown");
    }

    // The placeholder is no estimate: it never shows as one.
    if (!m_timeEstimated) time.value = key("unknown");
    // The discharge card shows the raw current with its sign.
    discharge.value = literal(std::to_string(s->current) + " mA");
    m_rows[Cycles].value = literal(std::to_string(s->cycles));
    m_rows[Health].value = key(healthKey(h));
    m_rows[Temperature].value = literal(temperatureText(s->temperature));
    m_rows[Voltage].value = literal(std::to_string(s->voltage) + " mV");
    return true;
}

NoBatteryNotice OverviewFigures::noBatteryNotice() {
    return {key("noBattery"), key("noBatteryRecordsNothing"), key("noBatteryStillShown")};
}

std::optional<double> OverviewFigures::health(const BatteryStatistics& s) {
    // A capacity the battery does not report reaches us as 0.
    if (s.designCapacity <= 0 || s.maxCapacity <= 0) return std::nullopt;
    // For example, 4500 mAh against a 5000 mAh design gives 90.0, which healthKey calls "great";
    // 4300 mAh gives 86.0, "good".
    return static_cast<double>(s.maxCapacity) / static_cast<double>(s.designCapacity) * 100.0;
}

std::string_view OverviewFigures::healthKey(std::optional<double> health) {
    if (!health) return "unknown";
    if (*health >= 90) return "great";
    if (*health >= 85) return "good";
    return "poor";
}

std::string OverviewFigures::healthDescription(std::optional<double> health) {
    if (!health) return "Your battery does not report its capacities";
    // A new pack often holds more than its design: its health is full, and the surplus is said
    // rather than hidden.
    if (*health > 100) {
        // Short enough for the card's one line.
        return "Health 100.00%: full charge " + formatFixed(*health, "%.2f") + "% of design";
    }
    return "Your current battery health is " + formatFixed(*health, "%.2f") + "%";
}

double OverviewFigures::drainRate(const std::optional<Value>& drainAverageLog,
                                  std::int32_t current) {
    // When the log gives no rate and the current is 0, the rate is 0; refresh's division then
    // gives a time that is not finite, which timeText refuses.
    return loggedRate(drainAverageLog, current).value_or(std::fabs(static_cast<double>(current)));
}

std::optional<double> OverviewFigures::loggedRate(const std::optional<Value>& drainAverageLog,
                                                  std::int32_t current) {
    const double fallback = std::fabs(static_cast<double>(current));
    const Array* log = drainAverageLog ? drainAverageLog->array() : nullptr;
    if (log) {
        // The log is read from its end, newest entry first.
        for (auto it = log->rbegin(); it != log->rend(); ++it) {
            const Dictionary* record = it->dictionary();
            const Value* drain = record ? field(*record, RecordKey::Drain) : nullptr;
            // For example, with current -700 and drains ending -120, -30: the -30 gives 30, out of
            // range, and the -120 gives 120, which is returned. An entry without an integer drain
            // uses |current| instead, 700 here, which is also out of range.
            const double d = drain && drain->integer()
                                 ? std::fabs(static_cast<double>(*drain->integer()))
                                 : fallback;
            if (d >= 50 && d <= 500) return d;
        }
    }
    return std::nullopt;
}

std::optional<std::string> OverviewFigures::timeText(double hours) {
    if (!std::isfinite(hours)) return std::nullopt;
    // For example, 7.5 hours gives whole 7 and minutes trunc(0.5 * 60) = 30, so "7h, 30m";
    // truncation never rounds the minutes up to 60.
    const double whole = std::trunc(hours);
    const double minutes = std::trunc((hours - whole) * 60);
    return std::to_string(static_cast<long long>(whole)) + "h, " +
           std::to_string(static_cast<long long>(minutes)) + "m";
}

std::string OverviewFigures::temperatureText(std::int32_t hundredths) {
    // For example, 3150 hundredths gives "31.5" followed by the degree Celsius sign.
    return formatFixed(hundredths / 100.0, "%.1f") + "\u2103";
}

std::optional<OverviewRow> OverviewFigures::idleDetection(const std::optional<Value>& status) {
    const std::string* text = status ? status->string() : nullptr;
    // A reply that is not a string gives no row.
    if (!text) return std::nullopt;
    // clang-format off
    static const struct {
        std::string_view status, value, description;
    } known[] = {
        {IdleDetection::Logind,      "idleWorking",     "idleByLogind"},
        {IdleDetection::ScreenSaver, "idleWorking",     "idleByScreenSaver"},
        {IdleDetection::Simulated,   "idleSimulated",   "idleBySimulation"},
        {IdleDetection::LockedOnly,  "idleUnavailable", "idleLockedOnly"},
        {IdleDetection::None,        "idleUnavailable", "idleNoAnswer"},
        {IdleDetection::Assumed,     "idleUnavailable", "idleNoBus"},
    };
    // clang-format on
    for (const auto& k : known) {
        // Statuses are compared exactly; one not in the table falls through to the absent result.
        if (k.status == *text)
            return OverviewRow{key("idleDetection"), key(k.description), "info.circle",
                               key(k.value), "idleDetection"};
    }
    return std::nullopt;
}

std::string OverviewFigures::english(const OverviewText& text) {
    // Literals pass through unchanged.
    if (!text.isKey) return text.text;
    // An unknown key shows as itself, as the app shows it.
    auto english = EnglishTexts::find(text.text);
    return english ? std::string(*english) : text.text;
}

}  // namespace pellox
