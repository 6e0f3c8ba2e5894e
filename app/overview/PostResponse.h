#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pellox {

// The reply of "/v1/post/": one optional string member "Response"; "Success" means recorded.
struct PostResponse {
    std::optional<QString> response;

    static std::optional<PostResponse> decode(const QByteArray& body);
};

}  // namespace pellox
