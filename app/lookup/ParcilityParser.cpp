/*
 * Holds what the two indexes share: decodeDepiction, used for both HTTP replies; the two
 * factories; and packageIndex(), which picks the app's single index on its first call, a choice
 * that then holds for the life of the process.
 */
#include "app/lookup/ParcilityParser.h"

#include <QJsonObject>

#include "app/lookup/AppStreamIcons.h"
#include "app/lookup/HttpPackageIndex.h"
#include "app/lookup/LocalPackageIndex.h"
#include "app/lookup/QtProcessRunner.h"
#include "app/lookup/TweakRecord.h"
#include "app/net/JsonMembers.h"
#include "app/net/ServerUrls.h"

namespace pellox {

depiction ParcilityParser::decodeDepiction(const std::optional<QByteArray>& body) {
    depiction answer;
    if (!body) return answer;
    const std::optional<QJsonValue> value = json::parseValue(*body);
    if (!value) return answer;
    // A reply that is not an object, or has no "data" object, yields an empty object. Every member
    // then reads "Noob", yet Success is still true: "[]" decodes to three "Noob" fields and
    // success.
    const QJsonObject data = value->toObject().value(QLatin1String("data")).toObject();
    auto member = [&data](const char* name) {
        const QJsonValue field = data.value(QLatin1String(name));
        // A member of any non-string type, such as a number or null, counts as missing.
        return field.isString() ? field.toString() : QString::fromLatin1(TweakFields::Noob);
    };
    answer.Icon = member("Icon");
    answer.Author = member("Author");
    answer.Name = member("Name");
    answer.Success = true;
    return answer;
}

std::unique_ptr<ParcilityParser> ParcilityParser::overHttp(const QString& baseUrl) {
    return std::make_unique<HttpPackageIndex>(baseUrl);
}

std::unique_ptr<ParcilityParser> ParcilityParser::local(ProcessRunner& runner,
                                                        std::shared_ptr<AppStreamIcons> icons) {
    return std::make_unique<LocalPackageIndex>(runner, std::move(icons));
}

ParcilityParser& packageIndex() {
    // Made once and never destroyed, so that no lookup outlives it at exit.
    static ParcilityParser* const index = [] {
        const QString base = ServerUrls::packageIndexBase();
        // A non-empty base URL picks the HTTP index; otherwise the local one is used.
        if (!base.isEmpty()) return ParcilityParser::overHttp(base).release();
        // The runner is allocated and never freed, so it outlives the index as local() requires.
        return ParcilityParser::local(*new QtProcessRunner, AppStreamIcons::system()).release();
    }();
    return *index;
}

}  // namespace pellox
