#include "app/overview/UpdateResponse.h"

#include "app/net/JsonMembers.h"

namespace pellox {

std::optional<UpdateResponse> UpdateResponse::decode(const QByteArray& body) {
    const auto object = json::parseObject(body);
    if (!object) return std::nullopt;
    bool ok = true;
    UpdateResponse reply;
    reply.updateAvailable = json::optionalString(*object, QStringLiteral("UpdateAvailable"), ok);
    reply.updateText = json::optionalString(*object, QStringLiteral("UpdateText"), ok);
    reply.updateImage = json::optionalString(*object, QStringLiteral("UpdateImage"), ok);
    reply.isAnnouncement = json::optionalInteger(*object, QStringLiteral("isAnnouncement"), ok);
    reply.url = json::optionalString(*object, QStringLiteral("url"), ok);
    if (!ok) return std::nullopt;
    return reply;
}

}  // namespace pellox
