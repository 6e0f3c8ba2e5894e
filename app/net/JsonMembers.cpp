#include "app/net/JsonMembers.h"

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

}  // namespace pellox::json
