#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "app/lookup/TweakRecord.h"

class QTimer;

namespace pellox {

class ApiClient;
class ParcilityParser;

// The search screen's rules, without any widget: the database's records sorted and filtered, the
// random sample, the matching, the lazy icon fetches, each row's contents and the secret mode.
// The four lists are touched on the main thread only; the database and the package index answer
// there too. Main thread only.
class SearchModel : public QObject {
    Q_OBJECT
public:
    // A uniform random index below `bound` (bound > 0).
    using RandomIndex = std::function<int(int bound)>;

    static constexpr int SampleSize = 10;
    // Icons are fetched only while this many rows or fewer are shown.
    static constexpr int IconRowLimit = 10;
    static constexpr int PogDelayMs = 3000;

    // What one row shows.
    struct Row {
        QString title;  // the identifier, or "Unknown Error"
        qint64 warns = 0;
        qint64 flag = 0;
        std::optional<QImage> image;  // none: the default icon
        bool mitsuha = false;         // purple "!" badge over the flag's
        bool colourCycling = false;   // the secret package's badge cycles colours
    };

    SearchModel(ApiClient& api, ParcilityParser& index, RandomIndex random = {},
                QObject* parent = nullptr);

    // The screen was loaded: asks the database once.
    void loadTweakDatabase();
    bool loaded() const { return m_loaded; }
    // Icon fetches started and not yet answered.
    int iconFetchesPending() const { return m_pendingIcons; }

    const TweakRecords& shownTweaks() const { return m_shownTweaks; }
    const TweakRecords& loadedTweaks() const { return m_loadedTweaks; }
    const QStringList& loadedTweakNames() const { return m_loadedTweakNames; }
    const QVector<int>& randomIndexes() const { return m_randomIndexes; }

    // The search text changed: the rows are matched again.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_searchText; }

    Row row(int index) const;
    // The record the info screen is given for a row.
    TweakRecord detail(int index) const { return m_shownTweaks.value(index); }

    // A long press of the row reached its began state: the secret mode when the row is the
    // secret package's and secret mode is off; false when nothing happened.
    bool enableLePog(int index);
    // The one-shot timer between the confetti and the alert.
    QTimer* pogTimer() const { return m_pogTimer; }
    // "SURE!" was chosen in the alert.
    void pogAcknowledged();

    // Steps of the screen's rules, public so that the screen and tests can call them.
    void pickRandomIndexes();
    void showTheMatching();

    // The sort and filter of the database's records: most "warns" first (equal or missing keep
    // the reply's order, missing after every number); only records whose "flag" is an integer
    // other than 1 and 4.
    static TweakRecords keepAndSort(TweakRecords records);

signals:
    void tableChanged();
    void confettiStarted();
    void confettiStopped();
    void alertRequested(const QString& title, const QString& message, const QString& button);
    // The alert was answered: the screen clears the confetti, tints the tab bar and recolours.
    void secretModeApplied();

private:
    void databaseArrived(TweakRecords records);
    void loadIcons();
    void fetchIconForRecord(const QString& id, int index);

    ApiClient& m_api;
    ParcilityParser& m_index;
    RandomIndex m_random;
    bool m_asked = false;
    bool m_loaded = false;
    QString m_searchText;
    TweakRecords m_shownTweaks;
    TweakRecords m_loadedTweaks;
    QStringList m_loadedTweakNames;
    QVector<int> m_randomIndexes;
    QTimer* m_pogTimer;
    int m_pendingIcons = 0;
};

}  // namespace pellox
