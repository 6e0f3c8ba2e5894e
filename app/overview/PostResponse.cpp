/*
 * Decodes an upload reply. A body that is not a JSON object, or whose response member is not a
 * string, yields nothing; an absent or null member gives an empty response.
 */
#include "app/overview/PostResponse.h"

#include "app/net/ApiClient.h"
#include "app/net/JsonMembers.h"

namespace pellox {

std::optional<PostResponse> PostResponse::decode(const QByteArray& body) {
    const auto object = json::parseObject(body);
    if (!object) return std::nullopt;
    bool ok = true;
    PostResponse reply;
    reply.response = json::optionalString(*object, apiName(ApiProtocol::PostReply::Response), ok);
    if (!ok) return std::nullopt;
    return reply;
}

}  // namespace pellox
