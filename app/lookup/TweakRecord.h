#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace pellox {

// One record of the tweak database: a string-keyed map of loosely typed values, kept whole so that
// keys the app does not read travel on to the info screen. Readers test each value's type.
using TweakRecord = QVariantMap;
using TweakRecords = QList<TweakRecord>;

// Typed reads of a record's values, each absent when the key is missing or of another type.
class TweakFields {
public:
    static constexpr const char* Bundleid = "Bundleid";
    static constexpr const char* Flag = "flag";
    static constexpr const char* Warns = "warns";
    // In-memory marks of the search screen, never sent or stored.
    static constexpr const char* Image = "image";
    static constexpr const char* Uwu = "uwu";
    static constexpr const char* ImageFailed = "imageFailed";
    // The index's marker for a field it did not supply, or a failed icon lookup.
    static constexpr const char* Noob = "Noob";

    // A whole number: a JSON number without fraction, or an integer value. Booleans and texts are
    // not integers.
    static std::optional<qint64> integer(const TweakRecord& record, const char* key);
    static std::optional<QString> string(const TweakRecord& record, const char* key);
    // The record's package identifier, or "" when it has none.
    static QString bundleId(const TweakRecord& record);
    // The record's icon as the screens show it: its "image" unless "imageFailed" is "Noob".
    static std::optional<QVariant> shownImage(const TweakRecord& record);
};

}  // namespace pellox
