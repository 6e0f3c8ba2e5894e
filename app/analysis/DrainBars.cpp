#include "app/analysis/DrainBars.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

std::optional<DrainBars> DrainBars::fromLog(const std::optional<Value>& log,
                                            const std::optional<Value>& barCount) {
    const std::vector<Dictionary> records = toDictionaryArray(log);
    if (records.empty()) return std::nullopt;

    const std::size_t shown =
        std::min<std::size_t>(records.size(), std::size_t(barsWanted(barCount)));
    const auto first = records.end() - std::ptrdiff_t(shown);

    double maxAbs = 0;
    for (auto it = first; it != records.end(); ++it) {
        maxAbs = std::max(maxAbs, std::fabs(double(integerField(*it, RecordKey::Drain))));
    }
    const double scale = scaleFor(maxAbs);

    DrainBars bars;
    bars.count = int(shown);
    for (auto it = first; it != records.end(); ++it) {
        const std::int64_t drain = integerField(*it, RecordKey::Drain);
        bars.values.push_back(litSegments(drain, scale));
        bars.captions.push_back(caption(drain, dateField(*it, RecordKey::Time)));
    }
    return bars;
}

int DrainBars::barsWanted(const std::optional<Value>& barCount) {
    // A count below 1 cannot be drawn; the settings never store one, so it counts as none. One
    // above the slider's range is drawn as stored, within what an int holds.
    const std::int64_t wanted = toInteger(barCount, 0);
    if (wanted < 1) return DefaultBarCount;
    return int(std::min<std::int64_t>(wanted, std::numeric_limits<int>::max()));
}

double DrainBars::scaleFor(double maxAbs) {
    if (maxAbs > 750) return 1.0;
    if (maxAbs > 500) return 1.5;
    if (maxAbs > 250) return 2.0;
    return 4.0;
}

int DrainBars::litSegments(std::int64_t drain, double scale) {
    // scale × |drain| is exact for every scale used, so a half stays a half after the division.
    const double lit = std::round(scale * std::fabs(double(drain)) / 100.0);
    return int(std::min(lit, double(SegmentsPerBar)));
}

QString DrainBars::caption(std::int64_t drain, std::optional<DateTime> time) {
    const QString amount = QString::number(drain) + QStringLiteral("mA");
    if (!time) return amount;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(ms.count()));
    return amount + QStringLiteral(" \n ") + local.toString(QStringLiteral("HH:mm")) +
           QStringLiteral(" \n ") + local.toString(QStringLiteral("dd/MM"));
}

}  // namespace pellox
