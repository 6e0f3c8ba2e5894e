#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Value.h"

namespace pellox {

// What the drain graph draws from the average-drain log, decided without any drawing: which
// averages become bars, how many of each bar's ten segments are lit, and each bar's caption.
class DrainBars {
public:
    static constexpr int SegmentsPerBar = 10;
    // Bars drawn when no count is stored (or a count below 1).
    static constexpr int DefaultBarCount = 5;
    // The empty state's caption: one bar, one lit segment.
    static constexpr const char* EmptyCaption = "\xF0\x9F\x98\x90";

    int count = 0;
    std::vector<int> values;
    QStringList captions;

    // The bars of the latest averages of `log` (oldest left), `barCount` of them when it is an
    // integer of at least 1 and DefaultBarCount otherwise; absent when the log holds no record
    // (missing, not a list, or no dictionary in it).
    static std::optional<DrainBars> fromLog(const std::optional<Value>& log,
                                            const std::optional<Value>& barCount);

    // How many bars a stored `barCount` asks for: itself when an integer of at least 1,
    // DefaultBarCount otherwise.
    static int barsWanted(const std::optional<Value>& barCount);

    // The factor that lets the largest absolute drain `maxAbs` fill the bars: 1.0 above 750 mA,
    // 1.5 above 500, 2.0 above 250, 4.0 otherwise.
    static double scaleFor(double maxAbs);
    // Segments lit for `drain` at `scale`: scale × |drain / 100|, halves away from zero, at
    // most 10.
    static int litSegments(std::int64_t drain, double scale);
    // "<drain>mA \n HH:mm \n dd/MM" in local time; the drain alone ("<drain>mA") without a date.
    static QString caption(std::int64_t drain, std::optional<DateTime> time);
};

}  // namespace pellox
