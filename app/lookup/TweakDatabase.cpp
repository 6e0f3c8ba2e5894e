/*
 * Decodes the tweak database reply and delivers it after an asynchronous GET. decode sorts the
 * body into one of three outcomes: no data, a body that is not JSON, or a list of records.
 * fetchTweakDatabase maps the first to nullopt, the last to the records, and drops the middle one.
 */
#include "app/lookup/TweakDatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

#include "app/net/ApiClient.h"
#include "app/net/JsonMembers.h"

namespace pellox {

TweakDatabase::Decoded TweakDatabase::decode(const std::optional<QByteArray>& body) {
    if (!body) return NoData{};
    const std::optional<QJsonValue> value = json::parseValue(*body);
    if (!value) return NotJson{};
    TweakRecords records;
    if (!value->isArray()) return records;
    const QJsonArray array = value->toArray();
    // A mixed array is rejected whole: three objects and one number yield an empty list, not three
    // records.
    const bool allObjects = std::all_of(
        array.begin(), array.end(), [](const QJsonValue& element) { return element.isObject(); });
    if (!allObjects) return records;
    records.reserve(array.size());
    for (const QJsonValue& element : array) records.push_back(element.toObject().toVariantMap());
    return records;
}

void TweakDatabase::fetchTweakDatabase(ApiClient& api, QObject* context, Completion completion) {
    api.get(QString::fromLatin1(Path), context,
            [completion = std::move(completion)](std::optional<QByteArray> body) {
                Decoded decoded = decode(body);
                // NotJson matches neither branch, so for it the completion is never called.
                if (std::holds_alternative<NoData>(decoded)) {
                    completion(std::nullopt);
                } else if (auto* records = std::get_if<TweakRecords>(&decoded)) {
                    completion(std::move(*records));
                }
            });
}

}  // namespace pellox
