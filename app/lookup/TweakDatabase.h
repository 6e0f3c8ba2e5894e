#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <optional>
#include <variant>

#include "app/lookup/TweakRecord.h"
#include "common/ApiProtocol.h"

namespace pellox {

class ApiClient;

// The product's database of known tweaks, fetched whole with the common request for
// ApiProtocol::Path::Tweaks. Nothing is kept between fetches; several may run at once.
class TweakDatabase {
public:
    static constexpr const char* Path = ApiProtocol::Path::Tweaks.data();

    // Receives the records in the reply's order, or nothing when the transfer delivered no data.
    using Completion = std::function<void(std::optional<TweakRecords> records)>;

    // What a reply decodes to: no data, a body that is not JSON (the completion is not called),
    // or the records (empty when the JSON is anything but an array of objects).
    struct NoData {};
    struct NotJson {};
    using Decoded = std::variant<NoData, NotJson, TweakRecords>;
    static Decoded decode(const std::optional<QByteArray>& body);

    // Starts the request and returns at once. The completion runs on the main thread, not at all
    // when the URL cannot be built or the body is not JSON, and never after `context` is gone.
    static void fetchTweakDatabase(ApiClient& api, QObject* context, Completion completion);
};

}  // namespace pellox
