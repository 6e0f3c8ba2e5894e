/*
 * Builds the analysis list from the culprit log that the service stores. loadCulprits clears both
 * lists, bumps the load counter and copies the log into m_dictionary newest first. With the
 * privacy policy accepted it asks the tweak database, and the answer annotates each culprit by
 * matching package name; icon lookups then start and the records the user hid are dropped. Without
 * consent or without data, every culprit is shown in the offline form instead. Database answers
 * and icons arrive later on callbacks, so stale database answers are recognised by the load
 * counter and records are found again by serial.
 */
#include "app/analysis/AnalyseModel.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <algorithm>
#include <chrono>

#include "app/client/pelloxServerController.h"
#include "app/lookup/ParcilityParser.h"
#include "app/lookup/TweakDatabase.h"
#include "app/net/ApiClient.h"
#include "app/shell/GivenNames.h"
#include "app/shell/Localization.h"
#include "common/CulpritRecord.h"
#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

namespace {

// Category of the info line written for each icon lookup.
Q_LOGGING_CATEGORY(lcPellox, "pellox")

QDateTime localTime(DateTime when) {
    // Converts through whole milliseconds since the epoch into a local QDateTime.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(qint64(ms.count()));
}

// A stored value as the info screen reads records; lists, maps and bytes are not carried.
std::optional<QVariant> toVariant(const Value& value) {
    // Types not listed here give nothing, so select leaves those fields out of the info screen's
    // record.
    switch (value.type()) {
        case Value::Type::Boolean:
            return QVariant(*value.boolean());
        case Value::Type::Integer:
            return QVariant(qint64(*value.integer()));
        case Value::Type::Real:
            return QVariant(*value.real());
        case Value::Type::String:
            return QVariant(QString::fromStdString(*value.string()));
        case Value::Type::Date:
            return QVariant(localTime(*value.date()));
        default:
            return std::nullopt;
    }
}

// The name a shown record goes by: its culprit without tabs, or `fallback`.
QString shownName(const Dictionary& fields, std::string_view fallback) {
    return QString::fromStdString(CulpritRecord(fields).displayName(fallback));
}

}  // namespace

AnalyseModel::AnalyseModel(pelloxServerController& service, ApiClient& api, ParcilityParser& index,
                           QObject* parent)
    : QObject(parent), m_service(service), m_api(api), m_index(index) {}

int AnalyseModel::rowCount() const {
    // Three shown records give four rows: the header at 0 and the records at 1 to 3.
    return m_shownDictionary.empty() ? 0 : int(m_shownDictionary.size()) + 1;
}

QString AnalyseModel::sectionTitle() const {
    if (m_shownDictionary.empty()) return L("noCulprits");
    return m_dictionary.empty() ? QString() : QString::fromLatin1(ParsingData);
}

AnalyseModel::Row AnalyseModel::row(int tableRow) const {
    // Table row 1 is element 0; at() throws for the header row 0 or for a row past the end.
    const DisplayRecord& record = m_shownDictionary.at(size_t(tableRow - 1));
    Row row;
    row.name = shownName(record.fields, GivenName::DischargeIncrease);
    if (const auto time = CulpritRecord(record.fields).time()) {
        row.dateText = localTime(*time).toString(QStringLiteral("HH:mm / dd-MM-yyyy"));
    }
    const Value* flag = field(record.fields, TweakFields::Flag);
    // A missing or non-integer flag reads as 0.
    row.flag = flag && flag->integer() ? *flag->integer() : 0;
    const Value* hide = field(record.fields, TweakFields::Hide);
    const bool hidden = hide && hide->boolean() && *hide->boolean();
    const bool failed = stringField(record.fields, TweakFields::ImageFailed) == TweakFields::Noob;
    // A record that annotateCulprits marked hidden, or one whose icon lookup failed, shows the
    // default icon even when an image is held.
    if (!hidden && !failed) row.image = record.image;
    row.colourCycling = row.name == QLatin1String(GivenName::SecretPackage);
    return row;
}

std::optional<TweakRecord> AnalyseModel::select(int tableRow) const {
    // Rejects the header row 0 and rows past the end before indexing.
    if (tableRow < 1 || tableRow > int(m_shownDictionary.size())) return std::nullopt;
    const DisplayRecord& record = m_shownDictionary[size_t(tableRow - 1)];
    const std::string name = CulpritRecord(record.fields).culprit(GivenName::DischargeIncrease);
    // Offline records, and those the database flagged missing, 1 or 4, carry the DischargeIncrease
    // name, so tapping them opens nothing.
    if (name == GivenName::DischargeIncrease || name.empty()) return std::nullopt;
    TweakRecord detail;
    for (const auto& [key, value] : record.fields) {
        if (auto variant = toVariant(value)) detail.insert(QString::fromStdString(key), *variant);
    }
    // The icon is added only once one has arrived.
    if (record.image) detail.insert(QLatin1String(TweakFields::Image), *record.image);
    return detail;
}

std::optional<AnalyseModel::HideQuestion> AnalyseModel::hideQuestion(int tableRow) const {
    if (tableRow < 1 || tableRow > int(m_shownDictionary.size())) return std::nullopt;
    const DisplayRecord& record = m_shownDictionary[size_t(tableRow - 1)];
    const QString name = shownName(record.fields, GivenName::DischargeIncrease);
    // The serial goes with the alert rather than the row, so the answer still hides this record if
    // the list changed in the meantime.
    return HideQuestion{L("hide"), L("hide?") + QLatin1Char(' ') + name + QLatin1Char('?'),
                        L("yes"), L("no"), record.serial};
}

void AnalyseModel::loadCulprits() {
    // Consent is read before the lists are touched; below, it decides whether the database is
    // asked.
    const bool accepted = m_service.getBool(PrefKey::PrivacyPolicy);
    m_dictionary.clear();
    m_shownDictionary.clear();
    // Whatever an earlier load still awaits no longer belongs to this list.
    ++m_load;
    m_awaitingDatabase = false;
    m_service.synchronize();
    std::vector<Dictionary> log = toDictionaryArray(m_service.getObject(PrefKey::CulpritLog));
    // The stored log is copied in reverse, so its last entry becomes the first row.
    m_dictionary.assign(log.rbegin(), log.rend());
    // Redraws now with the emptied shown list; on the database path the next redraw comes only
    // when the answer does.
    emit tableChanged();
    if (accepted) {
        fetchTweakDatabase();
    } else {
        showAllUnannotated();
        emit tableChanged();
    }
}

AnalyseModel::DisplayRecord AnalyseModel::display(Dictionary fields) {
    // Each record takes the next serial, which is never handed out twice during the model's life.
    return DisplayRecord{std::move(fields), std::nullopt, m_nextSerial++};
}

void AnalyseModel::showAllUnannotated() {
    // Appends without clearing the shown list. Offline records skip the hidden-record filter and
    // the icon lookups, and because of their DischargeIncrease name select returns nothing for
    // them.
    for (const Dictionary& culprit : m_dictionary) {
        CulpritRecord copy(culprit);
        copy.setCulprit(GivenName::DischargeIncrease);
        copy.fields().insert_or_assign(std::string(TweakFields::Flag), Value(OfflineFlag));
        m_shownDictionary.push_back(display(std::move(copy.fields())));
    }
}

void AnalyseModel::fetchTweakDatabase() {
    const bool sent =
        m_api.get(QString::fromLatin1(TweakDatabase::Path), this,
                  [this, load = m_load](std::optional<QByteArray> body) {
                      // An answer meant for an earlier loadCulprits is dropped, so it cannot
                      // refill a list that was reloaded since.
                      if (load != m_load) return;
                      m_awaitingDatabase = false;
                      TweakDatabase::Decoded decoded = TweakDatabase::decode(body);
                      // No data from the database yields the offline form.
                      if (std::holds_alternative<TweakDatabase::NoData>(decoded)) {
                          annotateCulprits(std::nullopt);
                      } else if (auto* records = std::get_if<TweakRecords>(&decoded)) {
                          annotateCulprits(std::move(*records));
                      }
                      // A body that is not JSON: the list stays empty, without a word.
                  });
    // Stays false when get reports the request as not sent.
    m_awaitingDatabase = sent;
}

void AnalyseModel::annotateCulprits(std::optional<TweakRecords> records) {
    // Without records, the offline form is appended to the current shown list.
    if (!records) {
        showAllUnannotated();
        emit tableChanged();
        return;
    }
    m_shownDictionary.clear();
    for (const Dictionary& culprit : m_dictionary) {
        // A culprit without a name goes by Noob, and a database record without a bundle id is also
        // compared as Noob, so the two match.
        const QString name = shownName(culprit, TweakFields::Noob);
        const std::string nameText = name.toStdString();
        // Every database record with the same name adds its own row: a culprit with no match is
        // not shown, and one matching two records is shown twice.
        for (const TweakRecord& known : std::as_const(*records)) {
            if (TweakFields::string(known, TweakFields::Bundleid)
                    .value_or(QLatin1String(TweakFields::Noob)) != name) {
                continue;
            }
            CulpritRecord copy(culprit);
            Dictionary& fields = copy.fields();
            const std::optional<qint64> flag = TweakFields::integer(known, TweakFields::Flag);
            // Example: flag 4 becomes an unnamed hidden record with flag 1. Flag 3 keeps its
            // number, gets its tab-free name as culprit and bundle id, and takes the database's
            // warns count, or 0 if missing.
            if (!flag || *flag == 1 || *flag == 4) {
                copy.setCulprit(GivenName::DischargeIncrease);
                fields.insert_or_assign(std::string(TweakFields::Hide), Value(true));
                fields.insert_or_assign(std::string(TweakFields::Flag), Value(std::int64_t(1)));
            } else {
                fields.insert_or_assign(std::string(TweakFields::Flag), Value(std::int64_t(*flag)));
                copy.setCulprit(nameText);
                fields.insert_or_assign(std::string(TweakFields::Bundleid), Value(nameText));
                fields.insert_or_assign(
                    std::string(TweakFields::Warns),
                    Value(
                        std::int64_t(TweakFields::integer(known, TweakFields::Warns).value_or(0))));
            }
            m_shownDictionary.push_back(display(std::move(fields)));
        }
    }
    // Icons are requested before hidden records are removed; answers for the removed records find
    // no serial and are dropped.
    loadIcons();
    removeHiddenCulprits();
    emit tableChanged();
}

bool AnalyseModel::sameCulprit(const Dictionary& shown, const Dictionary& hidden) {
    return CulpritRecord(shown).sameBlame(CulpritRecord(hidden));
}

void AnalyseModel::removeHiddenCulprits() {
    const std::vector<Dictionary> hidden =
        toDictionaryArray(m_service.getObject(PrefKey::ArrayOfGoodness));
    // Removes every shown record matching any stored hidden one, not just the first.
    std::erase_if(m_shownDictionary, [&](const DisplayRecord& record) {
        return std::any_of(hidden.begin(), hidden.end(), [&](const Dictionary& stored) {
            return sameCulprit(record.fields, stored);
        });
    });
}

void AnalyseModel::loadIcons() {
    // Asked for the list as it is now; each answer finds its record by serial, or nothing.
    for (std::size_t i = 0; i < m_shownDictionary.size(); ++i) {
        const DisplayRecord& record = m_shownDictionary[i];
        // Records marked hidden get no lookup, since row() would not show their icon anyway.
        if (boolField(record.fields, TweakFields::Hide)) continue;
        const QString id =
            QString::fromStdString(stringField(record.fields, TweakFields::Bundleid));
        qCInfo(lcPellox).noquote()
            << QStringLiteral("[Pellox] this is running for %1 at %2").arg(id).arg(i);
        // Counts each lookup until it fails or its icon load answers.
        ++m_pendingIcons;
        m_index.fetchIcon(id, this, [this, serial = record.serial](const QString& icon, bool ok) {
            if (!ok) {
                --m_pendingIcons;
                // A failure for a record that is gone by then only lowers the count; otherwise
                // ImageFailed set to Noob makes row() show the default icon.
                if (DisplayRecord* target = recordWithSerial(serial)) {
                    target->fields.insert_or_assign(std::string(TweakFields::ImageFailed),
                                                    Value(TweakFields::Noob));
                    emit tableChanged();
                }
                return;
            }
            m_index.loadIcon(icon, this, [this, serial](std::optional<QImage> image) {
                --m_pendingIcons;
                iconArrived(serial, std::move(image));
            });
        });
    }
}

void AnalyseModel::iconArrived(std::uint64_t serial, std::optional<QImage> image) {
    DisplayRecord* target = recordWithSerial(serial);
    // The list was reloaded, or the record hidden, since the lookup began.
    if (!target) return;
    // An empty answer also clears any image already held.
    target->image = std::move(image);
    emit tableChanged();
}

AnalyseModel::DisplayRecord* AnalyseModel::recordWithSerial(std::uint64_t serial) {
    // Linear search; serials are unique, so the first match is the only one.
    for (DisplayRecord& record : m_shownDictionary) {
        if (record.serial == serial) return &record;
    }
    return nullptr;
}

void AnalyseModel::hideCulprit(std::uint64_t serial) {
    const DisplayRecord* record = recordWithSerial(serial);
    if (!record) return;
    std::optional<Value> stored = m_service.getObject(PrefKey::ArrayOfGoodness);
    Array hidden;
    // A stored value that is not an array is replaced by a new list holding only this record.
    if (stored && stored->array()) hidden = *stored->array();
    hidden.push_back(Value(record->fields));
    m_service.setObject(PrefKey::ArrayOfGoodness, Value(std::move(hidden)));
    // Drops every shown row matching the stored record, including duplicates from several database
    // matches.
    removeHiddenCulprits();
    emit tableChanged();
}

void AnalyseModel::clearCulpritLog() {
    // Hidden records stay stored, so they keep filtering later logs.
    m_service.setObject(PrefKey::CulpritLog, Value(Array{}));
    m_service.synchronize();
    loadCulprits();
    emit tableChanged();
}

}  // namespace pellox
