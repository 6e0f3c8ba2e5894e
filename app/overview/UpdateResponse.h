#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pellox {

// The reply of the update check (ApiProtocol::UpdateReply). Every member is optional; one of the
// wrong type makes the whole reply undecodable, and members it does not name are ignored.
struct UpdateResponse {
    std::optional<QString> updateAvailable;  // "UpdateAvailable"
    std::optional<QString> updateText;       // "UpdateText"
    std::optional<QString> updateImage;      // "UpdateImage"
    std::optional<qint64> isAnnouncement;    // "isAnnouncement"
    std::optional<QString> url;              // "url"

    static std::optional<UpdateResponse> decode(const QByteArray& body);
};

}  // namespace pellox
