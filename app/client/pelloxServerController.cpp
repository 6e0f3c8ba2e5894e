/*
 * Implements every controller operation over IPC: one message per operation, sent to the IpcCenter
 * the client owns. The base class also provides fallbacks for the optional operations, written in
 * terms of the pure calls. Each IPC method checks the center first. Without one, replies are
 * absent, sends are dropped and Result-returning methods fail with "no service". Plain reads go
 * through call(), which gives no reason for silence, while the fetch and store variants use
 * tryCall() so a failure carries its cause. storeList() measures each element against the request
 * limit before anything is sent, then sends either one setObject or numbered pieces under one
 * session text.
 */
#include "app/client/pelloxServerController.h"

#include <random>
#include <vector>

#include "common/IpcProtocol.h"
#include "common/ValueCodec.h"
#include "common/ValueReaders.h"
#include "platform/IpcCenter.h"

namespace pellox {

namespace {

namespace Message = IpcProtocol::Message;
namespace Argument = IpcProtocol::Argument;
namespace PieceReply = IpcProtocol::PieceReply;
using Stored = Result<std::optional<Value>>;

// What a piece's request takes beside its elements (the request and argument maps, the key
// aside), generously.
constexpr std::size_t PieceEnvelopeBytes = 512;

// A text no other writer picks.
std::string newSession() {
    // Four draws from the device's random source joined by hyphens, with none after the fourth,
    // giving a shape such as "12-34-56-78".
    std::random_device random;
    std::string session;
    for (int i = 0; i < 4; ++i) session += std::to_string(random()) + (i < 3 ? "-" : "");
    return session;
}

class IpcServiceClient final : public pelloxServerController {
public:
    // Takes ownership of the center. A null center turns every send into a no-op and every reply
    // into absence or failure.
    explicit IpcServiceClient(std::unique_ptr<IpcCenter> center) : m_center(std::move(center)) {}

    std::optional<Value> printThePellox() override { return call(Message::GetThePellox); }
    void clearTheLog() override { send(Message::ClearTheLogs); }
    void respring() override { send(Message::Respring); }
    void synchronize() override { send(Message::Sync); }

    // The outcome of writeBool() is dropped here.
    void setBool(std::string_view key, std::int32_t value) override { writeBool(key, value); }
    bool writeBool(std::string_view key, std::int32_t value) override {
        // The service answers a write with nothing: only tryCall() tells that from silence.
        return m_center &&
               m_center
                   ->tryCall(Message::SetBool, makeDictionary({{Argument::Key, Value(key)},
                                                               {Argument::Bool, Value(value)}}))
                   .ok();
    }
    void setObject(std::string_view key, const Value& object) override {
        call(Message::SetObject,
             makeDictionary({{Argument::Key, Value(key)}, {Argument::Object, object}}));
    }
    void setInteger(std::string_view key, std::int32_t value) override {
        call(Message::SetInteger,
             makeDictionary({{Argument::Key, Value(key)}, {Argument::Integer, Value(value)}}));
    }

    bool getBool(std::string_view key) override { return readBool(key).value_or(false); }
    // Tells silence from an answer: an absent reply gives nullopt, while a present reply that is
    // not a number, or is a number other than 1, gives false (2 reads as false).
    std::optional<bool> readBool(std::string_view key) override {
        auto reply = call(Message::GetBool, forKey(key));
        if (!reply) return std::nullopt;
        return reply->isNumber() && toInteger(reply) == 1;
    }
    std::optional<Value> getInteger(std::string_view key) override {
        return call(Message::GetInteger, forKey(key));
    }
    std::optional<Value> getObject(std::string_view key) override {
        return call(Message::GetObject, forKey(key));
    }
    std::optional<Value> getUDID() override { return call(Message::GetUDID); }
    // If the service sends no reply at all, the base version runs next and asks again through
    // getObject() for the whole list, so an unreachable service costs two requests.
    std::optional<Value> getNewest(std::string_view key, std::size_t count) override {
        auto reply =
            call(Message::GetNewest,
                 makeDictionary({{Argument::ForKey, Value(key)},
                                 {Argument::Count, Value(static_cast<std::int64_t>(count))}}));
        // A service from before the message answers nothing.
        return reply ? reply : pelloxServerController::getNewest(key, count);
    }
    std::optional<Value> getBatteryState() override { return call(Message::GetBatteryState); }
    // Unlike getObject(), a failure here carries the center's reason instead of collapsing into
    // absence.
    Result<std::optional<Value>> fetchObject(std::string_view key) override {
        if (!m_center) return Result<std::optional<Value>>::failure("no service");
        return m_center->tryCall(Message::GetObject, forKey(key));
    }
    // The reply stays in ValueCodec's encoding, and `progress` is passed to the center to report
    // the bytes as they come.
    Result<std::optional<EncodedValue>> fetchEncoded(std::string_view key,
                                                     const EncodedProgress& progress) override {
        if (!m_center) return Result<std::optional<EncodedValue>>::failure("no service");
        return m_center->tryCallEncoded(Message::GetObject, forKey(key), progress);
    }
    Result<std::optional<Value>> storeObject(std::string_view key, const Value& object) override {
        if (!m_center) return Result<std::optional<Value>>::failure("no service");
        return m_center->tryCall(Message::SetObject, makeDictionary({{Argument::Key, Value(key)},
                                                                     {Argument::Object, object}}));
    }

    // Sizes are measured before the first send, so a too-large element fails the whole call
    // without a partial write. Worked example: limit 4096 and a 10-byte key give room 3574;
    // elements of 2000, 1500 and 1000 bytes make ends {2, 3}, which is two pieces.
    Stored storeList(std::string_view key, const Array& list) override {
        if (!m_center) return Stored::failure("no service");
        // Where each piece ends, found before anything is sent: an element that cannot go in one
        // request stops the write before it starts.
        const std::size_t limit = m_center->requestLimit();
        // Room is what is left for elements after the envelope and the key. When the limit cannot
        // cover even those, room is 0 and any element with a non-empty encoding fails.
        const std::size_t room =
            limit > PieceEnvelopeBytes + key.size() ? limit - PieceEnvelopeBytes - key.size() : 0;
        std::vector<std::size_t> ends;
        std::size_t bytes = 0;
        Data scratch;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The buffer is reused but cleared, so its size is the current element's encoding
            // alone.
            scratch.clear();
            ValueCodec::encodeAppend(scratch, list[i]);
            const std::size_t size = scratch.size();
            if (size > room)
                return Stored::failure("element " + std::to_string(i) + " of the list takes " +
                                       std::to_string(size) + " bytes, more than one request of " +
                                       std::to_string(limit) + " bytes can carry");
            // A piece closes just before the element that would overflow it, and element i opens
            // the next piece.
            if (bytes + size > room) {
                ends.push_back(i);
                bytes = 0;
            }
            bytes += size;
        }
        // The final end is always the list's size. An empty list therefore yields ends {0}, one
        // piece, and goes through storeObject().
        ends.push_back(list.size());
        // A list that fits one request goes as any value does, to any host.
        if (ends.size() == 1) return storeObject(key, Value(list));

        // One session text tags every piece of this write so the service can tell them from
        // another writer's pieces.
        const std::string session = newSession();
        std::size_t from = 0;
        for (std::size_t piece = 0; piece < ends.size(); ++piece) {
            const auto first = list.begin() + static_cast<std::ptrdiff_t>(from);
            const auto last = list.begin() + static_cast<std::ptrdiff_t>(ends[piece]);
            from = ends[piece];
            // Pieces go strictly in order, numbered from 0, and Last is 1 only on the final one.
            // Each reply is checked before the next piece is sent.
            auto reply = m_center->tryCall(
                Message::SetListPiece,
                makeDictionary({{Argument::Key, Value(key)},
                                {Argument::Session, Value(session)},
                                {Argument::Piece, Value(static_cast<std::int64_t>(piece))},
                                {Argument::Elements, Value(Array(first, last))},
                                {Argument::Last, Value(piece + 1 == ends.size() ? 1 : 0)}}));
            // A transport failure is returned as is, and the remaining pieces are not sent.
            if (!reply) return reply;
            const Dictionary* answer = *reply ? (*reply)->dictionary() : nullptr;
            // An empty reply to a piece is read as the service not knowing the message.
            if (!*reply)
                return Stored::failure(
                    "the service does not take a list in pieces (a host from before " +
                    std::string(Message::SetListPiece) + "); restart the host after upgrading");
            // Only a string Error field counts as a refusal. A dictionary without one is accepted,
            // while a non-dictionary reply fails.
            const Value* error = answer ? field(*answer, PieceReply::Error) : nullptr;
            if (error && error->string()) return Stored::failure(*error->string());
            if (!answer) return Stored::failure("the service answered a piece with no count");
        }
        // Success with no value, matching what storeObject() yields for an empty reply.
        return std::optional<Value>();
    }

private:
    static Dictionary forKey(std::string_view key) {
        return makeDictionary({{Argument::ForKey, Value(key)}});
    }

    // Without a center this yields nullopt, the same as a service that answered nothing.
    std::optional<Value> call(std::string_view message,
                              const std::optional<Dictionary>& arguments = std::nullopt) {
        return m_center ? m_center->call(message, arguments) : std::nullopt;
    }
    void send(std::string_view message) {
        if (m_center) m_center->send(message);
    }

    // Fixed for the client's lifetime and released with it.
    const std::unique_ptr<IpcCenter> m_center;
};

}  // namespace

// Any reply that is not a list, absence included, comes back unchanged. For a list of 10 elements,
// count 3 gives from 7 and elements 7 to 9; count 15 gives from 0 and the whole list; count 0
// gives an empty list.
std::optional<Value> pelloxServerController::getNewest(std::string_view key, std::size_t count) {
    std::optional<Value> whole = getObject(key);
    const Array* list = whole ? whole->array() : nullptr;
    if (!list) return whole;
    const std::size_t from = list->size() - std::min(count, list->size());
    return Value(Array(list->begin() + static_cast<std::ptrdiff_t>(from), list->end()));
}

std::optional<Value> pelloxServerController::getBatteryState() {
    return std::nullopt;
}

std::optional<bool> pelloxServerController::readBool(std::string_view key) {
    return getBool(key);
}

bool pelloxServerController::writeBool(std::string_view key, std::int32_t value) {
    setBool(key, value);
    return true;
}

// Absence becomes a failure, and any reply, even an empty list, is a success.
Result<std::optional<Value>> pelloxServerController::fetchObject(std::string_view key) {
    std::optional<Value> value = getObject(key);
    if (!value) return Result<std::optional<Value>>::failure("the service does not answer");
    return value;
}

// `progress` is never called. The whole value is fetched first and then encoded in one step, and
// an empty success stays empty.
Result<std::optional<EncodedValue>> pelloxServerController::fetchEncoded(std::string_view key,
                                                                         const EncodedProgress&) {
    auto value = fetchObject(key);
    if (!value) return Result<std::optional<EncodedValue>>::failure(value.error());
    if (!*value) return std::optional<EncodedValue>();
    return std::optional<EncodedValue>(ValueCodec::encode(**value));
}

// Reports success whatever setObject() did, since this level has no way to tell.
Result<std::optional<Value>> pelloxServerController::storeObject(std::string_view key,
                                                                 const Value& object) {
    setObject(key, object);
    return std::optional<Value>();
}

// The whole list goes in one storeObject(), so a derived class that overrides storeObject()
// decides how it is sent.
Result<std::optional<Value>> pelloxServerController::storeList(std::string_view key,
                                                               const Array& list) {
    return storeObject(key, Value(list));
}

std::unique_ptr<pelloxServerController> pelloxServerController::overIpc(
    std::unique_ptr<IpcCenter> center) {
    return std::make_unique<IpcServiceClient>(std::move(center));
}

}  // namespace pellox
