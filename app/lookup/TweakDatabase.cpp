#include "app/lookup/TweakDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

#include "app/net/ApiClient.h"

namespace pellox {

TweakDatabase::Decoded TweakDatabase::decode(const std::optional<QByteArray>& body) {
    if (!body) return NoData{};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
    TweakRecords records;
    if (error.error != QJsonParseError::NoError) {
        // Qt's reader takes only an array or an object at the top; a lone string or number is
        // JSON all the same, of the wrong shape.
        QJsonParseError wrapped{};
        const QJsonDocument scalar = QJsonDocument::fromJson('[' + *body + ']', &wrapped);
        if (wrapped.error != QJsonParseError::NoError || scalar.array().size() != 1) {
            return NotJson{};
        }
        return records;
    }
    if (!document.isArray()) return records;
    const QJsonArray array = document.array();
    const bool allObjects = std::all_of(array.begin(), array.end(),
                                        [](const QJsonValue& value) { return value.isObject(); });
    if (!allObjects) return records;
    records.reserve(array.size());
    for (const QJsonValue& value : array) records.push_back(value.toObject().toVariantMap());
    return records;
}

void TweakDatabase::fetchTweakDatabase(ApiClient& api, QObject* context, Completion completion) {
    api.get(QString::fromLatin1(Path), context,
            [completion = std::move(completion)](std::optional<QByteArray> body) {
                Decoded decoded = decode(body);
                if (std::holds_alternative<NoData>(decoded)) {
                    completion(std::nullopt);
                } else if (auto* records = std::get_if<TweakRecords>(&decoded)) {
                    completion(std::move(*records));
                }
            });
}

}  // namespace pellox
