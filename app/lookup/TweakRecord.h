#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "common/ApiProtocol.h"

namespace pellox {

// One record of the tweak database: a string-keyed map of loosely typed values, kept whole so that
// keys the app does not read travel on to the info screen. Readers test each value's type.
using TweakRecord = QVariantMap;
using TweakRecords = QList<TweakRecord>;

// Typed reads of a record's values, each absent when the key is missing or of another type.
class TweakFields {
public:
    // The members of the server's records (ApiProtocol::TweakMember).
    static constexpr const char* Bundleid = ApiProtocol::TweakMember::Bundleid.data();
    static constexpr const char* Flag = ApiProtocol::TweakMember::Flag.data();
    static constexpr const char* Warns = ApiProtocol::TweakMember::Warns.data();
    // In-memory marks of the search screen, never sent or stored.
    static constexpr const char* Image = "image";
    static constexpr const char* Uwu = "uwu";
    static constexpr const char* ImageFailed = "imageFailed";
    // The analysis screen's mark on a culprit the database calls innocent: no icon is asked for.
    static constexpr const char* Hide = "hide";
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
