/*
 * Reads typed values from loosely typed record maps. Each helper checks the stored value's type
 * before converting, so a value of the wrong type reads as absent rather than as a coerced
 * default.
 */
#include "app/lookup/TweakRecord.h"

#include <QImage>
#include <cmath>

namespace pellox {

std::optional<qint64> TweakFields::integer(const TweakRecord& record, const char* key) {
    const QVariant value = record.value(QLatin1String(key));
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return value.toLongLong();
        case QMetaType::Double: {
            const double number = value.toDouble();
            // A double counts only when it is whole and within ±9e15, the range where doubles hold
            // every integer exactly. So 3.0 gives 3, while 3.5 or 1e16 give nothing.
            if (std::trunc(number) != number || std::abs(number) > 9.0e15) return std::nullopt;
            return static_cast<qint64>(number);
        }
        default:
            return std::nullopt;
    }
}

std::optional<QString> TweakFields::string(const TweakRecord& record, const char* key) {
    const QVariant value = record.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

QString TweakFields::bundleId(const TweakRecord& record) {
    return string(record, Bundleid).value_or(QString());
}

std::optional<QVariant> TweakFields::shownImage(const TweakRecord& record) {
    const auto image = record.constFind(QLatin1String(Image));
    if (image == record.constEnd()) return std::nullopt;
    // When "imageFailed" is "Noob", the stored image is hidden even though it is present.
    if (string(record, ImageFailed) == QLatin1String(Noob)) return std::nullopt;
    return *image;
}

}  // namespace pellox
