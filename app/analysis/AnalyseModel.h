#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/lookup/TweakRecord.h"
#include "common/Value.h"

namespace pellox {

class ApiClient;
class ParcilityParser;
class pelloxServerController;

// The analysis list's rules, without any widget: the culprit log read through the service, the
// tweak database's verdict on each blamed package (or the offline form without consent or without
// an answer), the records the user hid, clearing, the icon lookups, and what each row shows and
// does. The table has a header row (row 0) and then one row per shown record. Main thread only;
// the database and the package index answer there too.
class AnalyseModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ParsingData = "Parsing Data";
    // The flag of every record in the offline form: the blue check mark.
    static constexpr std::int64_t OfflineFlag = 5;

    // A culprit record as the list shows it. `fields` is what is stored when the record is hidden;
    // the icon stays in memory only. `serial` tells records apart for the whole model's life, so
    // that a late icon lands on its own record or nowhere.
    struct DisplayRecord {
        Dictionary fields;
        std::optional<QImage> image;
        std::uint64_t serial = 0;
    };

    // What one culprit row shows.
    struct Row {
        QString name;      // tabs removed; "Discharge Increase" for a record not to be named
        QString dateText;  // "HH:mm / dd-MM-yyyy" in local time; empty without a date
        std::int64_t flag = 0;
        std::optional<QImage> image;  // none: the default icon
        bool colourCycling = false;
    };

    // The alert a long press on a row raises.
    struct HideQuestion {
        QString title;
        QString message;
        QString yes;
        QString no;
        std::uint64_t serial = 0;
    };

    AnalyseModel(pelloxServerController& service, ApiClient& api, ParcilityParser& index,
                 QObject* parent = nullptr);

    // The culprit log, newest first.
    const std::vector<Dictionary>& dictionary() const { return m_dictionary; }
    const std::vector<DisplayRecord>& shownDictionary() const { return m_shownDictionary; }
    // No rows at all for an empty list, else the header row and one row per record.
    int rowCount() const;
    QString sectionTitle() const;
    // The culprit row `tableRow` (1 and up).
    Row row(int tableRow) const;
    // Whether the database's answer to the last load is still awaited.
    bool awaitingDatabase() const { return m_awaitingDatabase; }
    int iconLookupsPending() const { return m_pendingIcons; }

    // The record the info screen gets for a tapped row, or nothing when the tap does nothing
    // (the header row, a record not named).
    std::optional<TweakRecord> select(int tableRow) const;
    // The hide alert for a long-pressed row; nothing for the header row or no row.
    std::optional<HideQuestion> hideQuestion(int tableRow) const;

    // Reads the log again and asks the database, or shows the offline form without consent.
    void loadCulprits();
    void showAllUnannotated();
    void fetchTweakDatabase();
    // The database's records, or nothing when no answer came.
    void annotateCulprits(std::optional<TweakRecords> records);
    void removeHiddenCulprits();
    void loadIcons();
    // Stores the record among the hidden ones and drops every shown record matching it.
    void hideCulprit(std::uint64_t serial);
    // Empties the culprit log (only it) and loads the list again.
    void clearCulpritLog();

    // Whether a shown record matches a stored hidden one: the same "culrpit" (missing counts as
    // "") and the same "time" (a missing one never matches).
    static bool sameCulprit(const Dictionary& shown, const Dictionary& hidden);

signals:
    // The lists changed: the table is to be reloaded.
    void tableChanged();

private:
    DisplayRecord* recordWithSerial(std::uint64_t serial);
    DisplayRecord display(Dictionary fields);
    void iconArrived(std::uint64_t serial, std::optional<QImage> image);

    pelloxServerController& m_service;
    ApiClient& m_api;
    ParcilityParser& m_index;
    std::vector<Dictionary> m_dictionary;
    std::vector<DisplayRecord> m_shownDictionary;
    std::uint64_t m_nextSerial = 1;
    // Tells the answer to the latest load from that of an earlier one.
    std::uint64_t m_load = 0;
    bool m_awaitingDatabase = false;
    int m_pendingIcons = 0;
};

}  // namespace pellox
