/*
 * Drives the search screen. loadTweakDatabase asks once for the records. databaseArrived filters
 * and sorts them, keeps their identifiers in a parallel list, picks a random sample and shows the
 * matches. showTheMatching fills m_shownTweaks from the sample, or from the identifiers that match
 * the text, then starts icon fetches and emits tableChanged. Each icon result is written into
 * m_loadedTweaks by position and triggers another showTheMatching.
 */
#include "app/lookup/SearchModel.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "app/lookup/ParcilityParser.h"
#include "app/lookup/TweakDatabase.h"
#include "app/shell/GivenNames.h"
#include "app/shell/Theme.h"

namespace pellox {

SearchModel::SearchModel(ApiClient& api, ParcilityParser& index, RandomIndex random,
                         QObject* parent)
    : QObject(parent),
      m_api(api),
      m_index(index),
      m_random(random ? std::move(random) : RandomIndex([](int bound) {
          // The default draws from [0, bound).
          return int(QRandomGenerator::global()->bounded(bound));
      })),
      m_pogTimer(new QTimer(this)) {
    m_pogTimer->setSingleShot(true);
    m_pogTimer->setInterval(PogDelayMs);
    // After PogDelayMs the confetti stops and the alert is requested.
    connect(m_pogTimer, &QTimer::timeout, this, [this] {
        emit confettiStopped();
        emit alertRequested(QStringLiteral("POGGERS!"),
                            QStringLiteral("You have found the secret mode! Don't tell a soul how "
                                           "you got here...."),
                            QStringLiteral("SURE!"));
    });
}

void SearchModel::loadTweakDatabase() {
    if (m_asked) return;
    // Set before the reply arrives, so a failed fetch is never asked for again.
    m_asked = true;
    TweakDatabase::fetchTweakDatabase(m_api, this, [this](std::optional<TweakRecords> records) {
        if (records) databaseArrived(std::move(*records));
    });
}

TweakRecords SearchModel::keepAndSort(TweakRecords records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const TweakRecord& a, const TweakRecord& b) {
                         const auto warnsA = TweakFields::integer(a, TweakFields::Warns);
                         const auto warnsB = TweakFields::integer(b, TweakFields::Warns);
                         // Records with warns come first, higher warns before lower, and the
                         // stable sort keeps ties in order: warns 5, none, 2 sort to 5, 2, none.
                         if (!warnsB) return warnsA.has_value();
                         return warnsA && *warnsA > *warnsB;
                     });
    TweakRecords kept;
    for (TweakRecord& record : records) {
        const auto flag = TweakFields::integer(record, TweakFields::Flag);
        // A missing flag, or flag 1 or 4, drops the record.
        if (flag && *flag != 1 && *flag != 4) kept.push_back(std::move(record));
    }
    return kept;
}

void SearchModel::databaseArrived(TweakRecords records) {
    // Filled once and never emptied while the screen lives.
    if (m_loaded) return;
    m_loaded = true;
    m_loadedTweaks = keepAndSort(std::move(records));
    for (const TweakRecord& record : std::as_const(m_loadedTweaks)) {
        m_loadedTweakNames.push_back(TweakFields::bundleId(record));
    }
    pickRandomIndexes();
    showTheMatching();
}

void SearchModel::pickRandomIndexes() {
    // With zero or one record no sample is taken, so an empty search shows no rows.
    if (m_loadedTweaks.size() <= 1) return;
    // With fewer than ten distinct identifiers every one of them is picked; asking for ten would
    // never end.
    const qsizetype distinct =
        QSet<QString>(m_loadedTweakNames.begin(), m_loadedTweakNames.end()).size();
    const qsizetype wanted = std::min<qsizetype>(SampleSize, distinct);
    QSet<QString> picked;
    while (picked.size() < wanted) {
        const int index = m_random(int(m_loadedTweakNames.size()));
        const QString& name = m_loadedTweakNames[index];
        if (picked.contains(name)) continue;
        picked.insert(name);
        // indexOf gives the first record with that identifier, so duplicates always map to the
        // earliest one.
        m_randomIndexes.push_back(int(m_loadedTweakNames.indexOf(name)));
    }
}

void SearchModel::setSearchText(const QString& text) {
    m_searchText = text;
    showTheMatching();
}

void SearchModel::showTheMatching() {
    m_shownTweaks.clear();
    if (m_searchText.isEmpty()) {
        for (int index : std::as_const(m_randomIndexes))
            m_shownTweaks.push_back(m_loadedTweaks[index]);
    } else {
        for (qsizetype i = 0; i < m_loadedTweaks.size(); ++i) {
            // Case-insensitive substring: "bat" matches "com.x.Battery".
            if (m_loadedTweakNames[i].contains(m_searchText, Qt::CaseInsensitive)) {
                m_shownTweaks.push_back(m_loadedTweaks[i]);
            }
        }
    }
    loadIcons();
    emit tableChanged();
}

void SearchModel::loadIcons() {
    // With more than IconRowLimit rows shown, no icon is fetched.
    if (m_shownTweaks.size() > IconRowLimit) return;
    // Every loaded record whose identifier is among the shown rows is considered. A shown copy
    // that already holds an image is skipped, and so is a loaded record already marked Uwu.
    for (qsizetype i = 0; i < m_loadedTweaks.size(); ++i) {
        const QString& id = m_loadedTweakNames[i];
        for (const TweakRecord& shown : std::as_const(m_shownTweaks)) {
            if (TweakFields::bundleId(shown) != id) continue;
            if (shown.contains(QLatin1String(TweakFields::Image))) continue;
            if (m_loadedTweaks[i].value(QLatin1String(TweakFields::Uwu)) == QVariant(true)) {
                continue;
            }
            fetchIconForRecord(id, int(i));
        }
    }
}

void SearchModel::fetchIconForRecord(const QString& id, int index) {
    // Marked before the index is asked, so that no second fetch starts for the record.
    m_loadedTweaks[index].insert(QLatin1String(TweakFields::Uwu), true);
    // Counts fetches in flight; it goes down on a failed lookup or when loadIcon answers.
    ++m_pendingIcons;
    // The position stays valid because m_loadedTweaks is filled once and never reordered.
    m_index.fetchIcon(id, this, [this, index](const QString& icon, bool success) {
        if (!success) {
            --m_pendingIcons;
            // Marking the failure before redisplaying lets the row show it; Uwu stays set, so no
            // new fetch starts.
            m_loadedTweaks[index].insert(QLatin1String(TweakFields::ImageFailed),
                                         QLatin1String(TweakFields::Noob));
            showTheMatching();
            return;
        }
        m_index.loadIcon(icon, this, [this, index](std::optional<QImage> image) {
            --m_pendingIcons;
            // A failed image load ends the fetch with no mark and no redisplay.
            if (!image) return;
            m_loadedTweaks[index].insert(QLatin1String(TweakFields::Image), *image);
            showTheMatching();
        });
    });
}

SearchModel::Row SearchModel::row(int index) const {
    // at() requires index to be within the shown rows.
    const TweakRecord& record = m_shownTweaks.at(index);
    Row row;
    const auto id = TweakFields::string(record, TweakFields::Bundleid);
    row.title = id.value_or(QStringLiteral("Unknown Error"));
    row.flag = TweakFields::integer(record, TweakFields::Flag).value_or(0);
    row.warns = TweakFields::integer(record, TweakFields::Warns).value_or(0);
    if (const auto image = TweakFields::shownImage(record)) {
        // Only a QImage value becomes the row's image; any other variant leaves it empty.
        if (image->canConvert<QImage>() && image->typeId() == QMetaType::QImage) {
            row.image = image->value<QImage>();
        }
    }
    // mitsuha is a case-insensitive substring test, while colourCycling needs the exact
    // identifier.
    row.mitsuha = row.title.toLower().contains(QLatin1String("mitsuha"));
    row.colourCycling = row.title == QLatin1String(GivenName::SecretPackage);
    return row;
}

bool SearchModel::enableLePog(int index) {
    if (index < 0 || index >= m_shownTweaks.size()) return false;
    QString id = TweakFields::string(m_shownTweaks[index], TweakFields::Bundleid)
                     .value_or(QLatin1String(GivenName::DischargeIncrease));
    // Tabs are removed before comparing, so an identifier padded with tabs still matches.
    id.remove(QLatin1Char('\t'));
    // A screen already in secret mode returns false, so the confetti and alert happen only once.
    if (id != QLatin1String(GivenName::SecretPackage) || Theme::secretMode()) return false;
    Theme::setSecretMode(true);
    emit confettiStarted();
    m_pogTimer->start();
    return true;
}

void SearchModel::pogAcknowledged() {
    // tableChanged follows so that the rows redraw after the secret mode is applied.
    emit secretModeApplied();
    emit tableChanged();
}

}  // namespace pellox
