#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Value.h"

namespace pellox {

// The battery's state as the overview uses it to pick its time estimate.
enum class BatteryState { NotDetermined, Unplugged, Charging, Full };

// What the overview takes from the service's battery state beside its figures.
struct BatteryCondition {
    BatteryState state = BatteryState::NotDetermined;
    // The charge level, in percent of the full capacity, at which charging stops.
    int chargeLimit = 100;
    // Whether the machine has a system battery at all; without one there are no figures to show.
    bool present = true;
    // Who made the batteries and which they are, as one text; "" when none names itself.
    std::string identity;

    // Implicit: a bare state is a battery without a charge limit.
    BatteryCondition(BatteryState s = BatteryState::NotDetermined, int limit = 100)
        : state(s), chargeLimit(limit) {}
    // The machine without a system battery.
    static BatteryCondition absent();
    // The battery as the service's "getBatteryState" reply gives it, for the app and the
    // command-line client alike: the service decided the state from the driver's status, never
    // from a current's sign. A reply that says there is no system battery is absent(); no reply
    // (a service from before the message) or one this version cannot read is a battery whose
    // state is not determined.
    static BatteryCondition fromReply(const std::optional<Value>& reply);
    friend bool operator==(const BatteryCondition&, const BatteryCondition&) = default;
};

// The seven figures of the service's "getThePellox" reply, in its order.
struct BatteryStatistics {
    std::int32_t current = 0;          // mA, negative while discharging
    std::int32_t cycles = 0;           // charge cycles
    std::int32_t currentCapacity = 0;  // mAh
    std::int32_t designCapacity = 0;   // mAh
    std::int32_t maxCapacity = 0;      // mAh
    std::int32_t temperature = 0;      // hundredths of a degree Celsius
    std::int32_t voltage = 0;          // mV

    // Absent unless the reply is a list of at least seven integers (booleans count as 0 or 1).
    static std::optional<BatteryStatistics> fromReply(const std::optional<Value>& reply);
};

// A text of the overview: a key of the app's localised string table, or a literal shown as is.
struct OverviewText {
    std::string text;
    bool isKey = false;

    static OverviewText key(std::string_view k) { return {std::string(k), true}; }
    static OverviewText literal(std::string_view s) { return {std::string(s), false}; }
    friend bool operator==(const OverviewText&, const OverviewText&) = default;
};

// One card of the overview.
struct OverviewRow {
    OverviewText title;
    OverviewText description;
    std::string icon;  // symbol-image name
    OverviewText value;
    std::string rowKey;  // not shown
};

// What the overview says in place of the figures on a machine without a system battery.
struct NoBatteryNotice {
    OverviewText title;       // "No system battery found"
    OverviewText text;        // that nothing is recorded until one is present
    OverviewText stillShown;  // what Pellox can still show
};

// The overview screen's six statistics cards and the rules that fill them, without any widget:
// the app shows rows() through its localiser, the command-line client through english().
class OverviewFigures {
public:
    static constexpr std::size_t RowCount = 6;
    enum Row { Discharge, Cycles, Time, Health, Temperature, Voltage };

    // The cards as a new screen shows them before its first refresh.
    OverviewFigures();

    const std::array<OverviewRow, RowCount>& rows() const { return m_rows; }
    const OverviewRow& row(Row r) const { return m_rows[r]; }

    // One refresh from the service's statistics reply and its "DrainAvarageLog" reply. A reply
    // that is not seven integers leaves every card as it was and returns false. While charging
    // under a charge limit, the time until charged is the time until that limit. A time that
    // cannot be estimated (no drain to divide by) keeps the last estimate, or reads "unknown"
    // while there has been none. Without a system battery the cards keep their texts and
    // noBattery() says so instead; that needs no statistics.
    bool refresh(const std::optional<Value>& statistics,
                 const std::optional<Value>& drainAverageLog, BatteryCondition battery);

    // Set while the last refresh found no system battery: shown in place of the cards.
    const std::optional<NoBatteryNotice>& noBattery() const { return m_noBattery; }
    static NoBatteryNotice noBatteryNotice();

    // The rules a refresh applies, for those who need one of them alone.
    // Full capacity over design capacity, in percent, above 100 for a pack that holds more than
    // its design; absent when either capacity is not reported (0 or less).
    static std::optional<double> health(const BatteryStatistics& s);
    // "great" from 90, "good" from 85, otherwise "poor"; "unknown" without a health.
    static std::string_view healthKey(std::optional<double> health);
    // "Your current battery health is 90.00%". Over 100 it reads 100.00% and says by how much the
    // full charge exceeds the design, as the freedesktop power daemon clamps it: "Health
    // 100.00%: full charge 110.00% of design".
    static std::string healthDescription(std::optional<double> health);
    // The newest average drain between 50 and 500 mA (sign dropped), else |current|.
    static double drainRate(const std::optional<Value>& drainAverageLog, std::int32_t current);
    // The rate the log itself gives: the first entry from the newest whose drain (|current| for
    // an entry without one) lies between 50 and 500 mA; absent when none does.
    static std::optional<double> loggedRate(const std::optional<Value>& drainAverageLog,
                                            std::int32_t current);
    // "7h, 30m"; absent when the hours are not finite.
    static std::optional<std::string> timeText(double hours);
    // "31.5℃"
    static std::string temperatureText(std::int32_t hundredths);

    // Whether the monitor can tell idle from active use now, from the host's "IdleDetection"
    // value: a title, a word and why. Absent when the host has not said (or said what this
    // version does not know).
    static std::optional<OverviewRow> idleDetection(const std::optional<Value>& status);

    // The English text of a card text: the key's wording in EnglishTexts, which the app shows
    // too, or the literal.
    static std::string english(const OverviewText& text);

private:
    std::array<OverviewRow, RowCount> m_rows;
    std::optional<NoBatteryNotice> m_noBattery;
    // Whether the time card has shown an estimate yet (it starts on a placeholder).
    bool m_timeEstimated = false;
};

}  // namespace pellox
