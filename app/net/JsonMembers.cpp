/*
 * Decodes JSON reply bodies and single members for the typed reply decoders. The member readers
 * never set `ok` back to true: a successful or absent read leaves it alone. One flag can therefore
 * gather the failures of several reads and be tested once at the end.
 */
#include "app/net/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

namespace pellox::json {

std::optional<QString> optionalString(const QJsonObject& object, const QString& name, bool& ok) {
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& name, bool& ok) {
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    const double number = value.toDouble();
    // The 9e15 bound lies below 2^53, so every accepted value is an exact integer in a double and
    // fits qint64; 2.5 fails on the trunc test.
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15) {
        ok = false;
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<QJsonObject> parseObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<QJsonValue> parseValue(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isArray()) return QJsonValue(document.array());
        // Without a parse error the document is an array or an object, so this branch covers
        // objects.
        return QJsonValue(document.object());
    }
    // A scalar at the top parses as the one element of an array around it.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().at(0);
}

}  // namespace pellox::json
