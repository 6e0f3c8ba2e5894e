#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace pellox::json {

// Reads an optional member as a decoder of typed replies does: absent or null is nothing, a value
// of the wrong type fails the whole reply (`ok` becomes false).
std::optional<QString> optionalString(const QJsonObject& object, const QString& name, bool& ok);
// Integers only: a number with a fraction, or a text, fails the reply.
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& name, bool& ok);
// The top-level object of a body, or nothing when the body is not a JSON object.
std::optional<QJsonObject> parseObject(const QByteArray& body);
// Any JSON text: an array or an object, and also a lone string, number, boolean or null at the
// top, which Qt's document reader refuses. Nothing when the body is not JSON.
std::optional<QJsonValue> parseValue(const QByteArray& body);

}  // namespace pellox::json
