#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pellox {

// The reply to a report (ApiProtocol::PostReply): one optional string member; "Success" means
// recorded.
struct PostResponse {
    std::optional<QString> response;

    static std::optional<PostResponse> decode(const QByteArray& body);
};

}  // namespace pellox
