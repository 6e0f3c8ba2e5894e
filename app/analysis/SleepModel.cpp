/*
 * Reads the newest sleeps from the service, parses each value with SleepRecord::fromValue and
 * turns the records into display rows, newest first. The full scale is chosen once, from the
 * largest drain over all parsed records, so every bar is measured against the same scale. A value
 * that fails to parse is skipped and has no effect on the scale.
 */
#include "app/analysis/SleepModel.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"
#include "common/SleepRecord.h"

namespace pellox {

namespace {

QString localText(DateTime when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(qint64(ms.count()))
        .toString(QStringLiteral("HH:mm / dd-MM-yyyy"));
}

}  // namespace

SleepModel::SleepModel(pelloxServerController& service) : m_service(service) {}

double SleepModel::fullScaleFor(double largest) {
    // Tries 1000, 2000, 5000, 10000, 20000 and so on, returning the first that is at least
    // `largest`: 412 gives 1000 and 2300 gives 5000. The decade cap ends the loop for huge or NaN
    // input, since NaN fails every <= test; at most 1e13 is returned.
    for (double decade = 1000;; decade *= 10)
        for (const double step : {1.0, 2.0, 5.0})
            if (largest <= step * decade || decade > 1e12) return step * decade;
}

int SleepModel::litSegments(double milliwatts, double fullScale) {
    // The negated comparisons also reject NaN. Clamping to 1 keeps any positive drain visible: 30
    // mW of 1000 rounds to 0 but shows one segment, and 412 of 1000 gives round(4.12) = 4.
    if (!(milliwatts > 0) || !(fullScale > 0)) return 0;
    const double lit = std::round(milliwatts * SegmentsPerBar / fullScale);
    return int(std::clamp(lit, 1.0, double(SegmentsPerBar)));
}

void SleepModel::load() {
    m_sleeps.clear();
    std::vector<SleepRecord> records;
    if (const std::optional<Value> log = m_service.getNewest(PrefKey::SleepLog, ShownSleeps);
        log && log->array())
        for (const Value& value : *log->array())
            if (std::optional<SleepRecord> sleep = SleepRecord::fromValue(value))
                records.push_back(std::move(*sleep));

    double largest = 0;
    for (const SleepRecord& sleep : records) largest = std::max(largest, sleep.milliWatts);
    m_fullScale = fullScaleFor(largest);
    // Walks the records in reverse of the order the log returned them, which gives the
    // newest-first order that sleeps() promises.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        Sleep sleep;
        sleep.dateText = localText(it->start);
        sleep.duration = QString::fromStdString(SleepRecord::durationText(it->seconds));
        sleep.power = QStringLiteral("%1 mW").arg(std::lround(it->milliWatts));
        sleep.rate = QStringLiteral("%1 %/h").arg(it->percentPerHour, 0, 'f', 2);
        sleep.mode =
            it->mode.empty() ? QStringLiteral("mode unknown") : QString::fromStdString(it->mode);
        sleep.wake = it->wake.empty()
                         ? QStringLiteral("wake source unknown")
                         : QStringLiteral("woken by ") + QString::fromStdString(it->wake);
        sleep.litSegments = litSegments(it->milliWatts, m_fullScale);
        sleep.abnormal = it->abnormal;
        for (const ChangeRecord& change : it->suspects)
            sleep.suspects.push_back(ChangesModel::suspect(change));
        m_sleeps.push_back(std::move(sleep));
    }
}

}  // namespace pellox
