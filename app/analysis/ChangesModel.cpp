/*
 * Turns logs that the service stores into rows for a changes screen: one row per logged rise in
 * drain, with its suspected changes, and one summary row per kernel. load clears both lists and
 * rebuilds them from the rise log and the two kernel average logs. symbolOf, suspect and
 * packageRecord shape single entries; packageRecord turns a package name into a record in the
 * tweak-record form.
 */
#include "app/analysis/ChangesModel.h"

#include <QDateTime>
#include <QVariant>

#include "app/client/KernelDrain.h"
#include "app/client/pelloxServerController.h"
#include "common/ChangeRecord.h"
#include "common/CulpritRecord.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

namespace {

// Converts through whole milliseconds since the epoch, then formats in local time with `pattern`.
QString localText(DateTime when, const QString& pattern) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(qint64(ms.count())).toString(pattern);
}

const QString RowDate = QStringLiteral("HH:mm / dd-MM-yyyy");

// Only these three kinds name a package, so only their suspects carry a package name.
bool isPackage(const std::string& kind) {
    return kind == ChangeKind::Installed || kind == ChangeKind::Upgraded || kind == ChangeKind::Removed;
}

}  // namespace

ChangesModel::ChangesModel(pelloxServerController& service) : m_service(service) {}

QString ChangesModel::symbolOf(const std::string& kind) {
    if (kind == ChangeKind::Kernel) return QStringLiteral("gearshape.fill");
    if (kind == ChangeKind::Firmware) return QStringLiteral("bolt.horizontal.fill");
    if (kind == ChangeKind::PowerDaemon || kind == ChangeKind::PowerProfile)
        return QStringLiteral("battery.100");
    if (kind == ChangeKind::SleepMode) return QStringLiteral("clock");
    if (kind == ChangeKind::ExtensionEnabled || kind == ChangeKind::ExtensionDisabled)
        return QStringLiteral("app.fill");
    if (kind == ChangeKind::Flatpak) return QStringLiteral("icloud.and.arrow.down");
    // Any kind not listed, including an unknown one, falls back to the document symbol.
    return QStringLiteral("doc.text");
}

TweakRecord ChangesModel::packageRecord(const QString& package) {
    CulpritRecord culprit;
    culprit.setCulprit(package.toStdString());
    TweakRecord record;
    for (const auto& [key, value] : culprit.fields())
        record.insert(QString::fromStdString(key), QString::fromStdString(toString(&value)));
    record.insert(QLatin1String(TweakFields::Bundleid), package);
    return record;
}

ChangesModel::Suspect ChangesModel::suspect(const ChangeRecord& change) {
    return {symbolOf(change.kind), QString::fromStdString(change.describe()),
            localText(change.time, RowDate),
            isPackage(change.kind) ? QString::fromStdString(change.name) : QString()};
}

void ChangesModel::load() {
    m_rises.clear();
    m_kernels.clear();
    const std::optional<Value> rises = m_service.getNewest(PrefKey::RiseLog, ShownRises);
    const std::vector<Dictionary> records = toDictionaryArray(rises);
    // Walks the records in reverse, so the last logged rise becomes the first row.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        Rise rise;
        // Example: before 120 and after 340 give the title "120 mA → 340 mA".
        rise.title = QStringLiteral("%1 mA \u2192 %2 mA")
                         .arg(integerField(*it, RecordKey::Before))
                         .arg(integerField(*it, RecordKey::After));
        if (const auto time = dateField(*it, RecordKey::Time)) rise.dateText = localText(*time, RowDate);
        const Value* suspects = field(*it, RecordKey::Suspects);
        if (suspects && suspects->array())
            for (const Value& value : *suspects->array())
                if (const std::optional<ChangeRecord> change = ChangeRecord::fromValue(value))
                    rise.suspects.push_back(suspect(*change));
        m_rises.push_back(std::move(rise));
    }

    const std::optional<Value> averages = m_service.getNewest(PrefKey::DrainAvarageLog, KernelAverages);
    const std::optional<Value> kernels = m_service.getNewest(PrefKey::AverageKernelLog, KernelAverages);
    // Kernel rows appear only when both average logs are stored; otherwise that list stays empty.
    if (!averages || !kernels) return;
    for (const KernelDrain& k : KernelDrain::of(*averages, *kernels)) {
        const QString day = QStringLiteral("dd-MM-yyyy");
        // Example: a median of 85 over 3 averages reads "85 mA median of 3 averages", while a
        // count of 1 uses "average"; the third text spans from the first seen day to the last.
        m_kernels.push_back({QString::fromStdString(k.kernel),
                             QStringLiteral("%1 mA median of %2 %3")
                                 .arg(k.medianDrain)
                                 .arg(qulonglong(k.count))
                                 .arg(k.count == 1 ? QStringLiteral("average") : QStringLiteral("averages")),
                             localText(k.firstSeen, day) + QStringLiteral(" \u2013 ") + localText(k.lastSeen, day)});
    }
}

}  // namespace pellox
