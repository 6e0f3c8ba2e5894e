/*
 * Decodes the update-check reply into optional members. All five are read before `ok` is tested,
 * so a single member of the wrong type rejects the whole reply; absent or null members simply stay
 * empty.
 */
#include "app/overview/UpdateResponse.h"

#include "app/net/ApiClient.h"
#include "app/net/JsonMembers.h"

namespace pellox {

std::optional<UpdateResponse> UpdateResponse::decode(const QByteArray& body) {
    const auto object = json::parseObject(body);
    if (!object) return std::nullopt;
    namespace Member = ApiProtocol::UpdateReply;
    bool ok = true;
    UpdateResponse reply;
    reply.updateAvailable = json::optionalString(*object, apiName(Member::UpdateAvailable), ok);
    reply.updateText = json::optionalString(*object, apiName(Member::UpdateText), ok);
    reply.updateImage = json::optionalString(*object, apiName(Member::UpdateImage), ok);
    // Must be an integer: 1.5 or the text "1" fails the reply.
    reply.isAnnouncement = json::optionalInteger(*object, apiName(Member::IsAnnouncement), ok);
    reply.url = json::optionalString(*object, apiName(Member::Url), ok);
    if (!ok) return std::nullopt;
    return reply;
}

}  // namespace pellox
