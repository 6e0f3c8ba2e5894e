#include "service/pelloxServer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "common/IpcProtocol.h"
#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
#include "common/ValueReaders.h"
#include "platform/Clock.h"
#include "platform/DeviceId.h"
#include "platform/HostFacilities.h"
#include "platform/PowerSource.h"
#include "platform/ProcessRunner.h"
#include "platform/ThisProcess.h"

namespace pellox {

namespace {

namespace Message = IpcProtocol::Message;
namespace Argument = IpcProtocol::Argument;
namespace BatteryReply = IpcProtocol::BatteryReply;
namespace PieceReply = IpcProtocol::PieceReply;

// The reply's order; consumers index the list by it.
constexpr std::array<std::string_view, 7> StatisticsOrder = {
    PowerProperty::InstantAmperage, PowerProperty::CycleCount,  PowerProperty::CurrentCapacity,
    PowerProperty::DesignCapacity,  PowerProperty::MaxCapacity, PowerProperty::Temperature,
    PowerProperty::Voltage,
};

const Value* argument(const std::optional<Dictionary>& arguments, std::string_view name) {
    return arguments ? field(*arguments, name) : nullptr;
}

const std::string* keyArgument(const std::optional<Dictionary>& arguments, std::string_view name) {
    const Value* v = argument(arguments, name);
    return v ? v->string() : nullptr;
}

std::string_view stateText(ChargingState state) {
    switch (state) {
        case ChargingState::Unplugged:
            return BatteryReply::States::Unplugged;
        case ChargingState::Charging:
            return BatteryReply::States::Charging;
        case ChargingState::Full:
            return BatteryReply::States::Full;
        case ChargingState::NotDetermined:
            break;
    }
    return BatteryReply::States::Unknown;
}

// Booleans travel as numbers: true is the number 1 in any of its forms, nothing else.
bool isNumberOne(const Value* v) {
    if (!v) return false;
    if (const bool* b = v->boolean()) return *b;
    if (const std::int64_t* i = v->integer()) return *i == 1;
    if (const double* d = v->real()) return *d == 1.0;
    return false;
}

// The options with each facility left null replaced by its default, chosen here once.
PelloxServerOptions withDefaults(PelloxServerOptions options, const DeviceId* ownDeviceId) {
    const HostFacilities& host = HostFacilities::shared();
    if (!options.powerSource) options.powerSource = host.powerSource;
    if (!options.processRunner) options.processRunner = host.processRunner;
    if (!options.clock) options.clock = host.clock;
    if (!options.deviceId) options.deviceId = ownDeviceId;
    return options;
}

}  // namespace

pelloxServer::pelloxServer(PelloxServerOptions options)
    : m_ownDeviceId(options.deviceId ? nullptr : DeviceId::fromMachineId()),
      m_options(withDefaults(std::move(options), m_ownDeviceId.get())) {
    _center = IpcCenter::named(m_options.serviceName, m_options.ipc);
    using Args = std::optional<Dictionary>;
    _center->registerOperation(Message::Sync, [this](const Args&) -> std::optional<Value> {
        sync();
        return std::nullopt;
    });
    _center->registerOperation(Message::GetThePellox,
                               [this](const Args&) { return getThePellox(); });
    _center->registerOperation(Message::ClearTheLogs, [this](const Args&) -> std::optional<Value> {
        clearTheLogs();
        return std::nullopt;
    });
    _center->registerOperation(Message::Respring, [this](const Args&) -> std::optional<Value> {
        respring();
        return std::nullopt;
    });
    _center->registerOperation(Message::SetBool, [this](const Args& a) -> std::optional<Value> {
        setBool(a);
        return std::nullopt;
    });
    _center->registerOperation(Message::SetInteger, [this](const Args& a) -> std::optional<Value> {
        setInteger(a);
        return std::nullopt;
    });
    _center->registerOperation(Message::SetObject, [this](const Args& a) -> std::optional<Value> {
        setObject(a);
        return std::nullopt;
    });
    _center->registerOperation(Message::GetBool, [this](const Args& a) { return getBool(a); });
    _center->registerEncodingOperation(Message::GetObject,
                                       [this](const Args& a, Data& out, StreamedOutput* stream) {
                                           return getObject(a, out, stream);
                                       });
    _center->registerOperation(Message::GetInteger,
                               [this](const Args& a) { return getInteger(a); });
    _center->registerOperation(Message::GetUDID, [this](const Args&) { return getUDID(); });
    _center->registerOperation(Message::GetNewest, [this](const Args& a) { return getNewest(a); });
    _center->registerOperation(Message::GetBatteryState,
                               [this](const Args&) { return getBatteryState(); });
    _center->registerOperation(Message::SetListPiece,
                               [this](const Args& a) { return setListPiece(a); });

    // A whole read of a long log decodes hundreds of megabytes for a moment; the host must not
    // keep them.
    ThisProcess::keepAllocatorCompact();
    m_store = PreferenceStore::open(PrefKey::Domain, m_options.store);
    // Serving starts only now, so that no call finds the handle missing.
    m_serving = _center->runServer().ok();
}

pelloxServer::~pelloxServer() {
    // Stop serving before the handle the handlers use goes away.
    _center.reset();
}

pelloxServer& pelloxServer::sharedInstance() {
    static pelloxServer* instance = [] {
        auto* server = new pelloxServer();
        // The one line an operator needs when the app finds no service.
        if (!server->isServing()) std::fprintf(stderr, "pelloxServer: cannot serve its socket\n");
        return server;
    }();
    return *instance;
}

const PowerSource& pelloxServer::powerSource() const {
    return *m_options.powerSource;
}

std::optional<Value> pelloxServer::getThePellox() {
    Array figures(StatisticsOrder.size(), Value(std::int64_t{0}));
    if (auto reading = powerSource().read()) {
        for (std::size_t i = 0; i < StatisticsOrder.size(); ++i) {
            // Passed on as the 32-bit figures they are; a missing one is 0.
            figures[i] =
                Value(static_cast<std::int32_t>(reading->property(StatisticsOrder[i]).value_or(0)));
        }
        noteBattery(reading->identity());
    }
    return Value(std::move(figures));
}

Value pelloxServer::getBatteryState() {
    const std::optional<PowerReading> reading = powerSource().read();
    if (!reading) return Value(makeDictionary({{BatteryReply::Present, Value(std::int64_t{0})}}));
    Dictionary reply = makeDictionary({{BatteryReply::Present, Value(std::int64_t{1})},
                                       {BatteryReply::State, Value(stateText(reading->state))},
                                       {BatteryReply::Identity, Value(reading->identity())}});
    if (reading->chargeLimit) {
        reply.emplace(std::string(BatteryReply::ChargeLimit),
                      Value(std::int64_t{*reading->chargeLimit}));
    }
    return Value(std::move(reply));
}

void pelloxServer::noteBattery(const std::string& identity) {
    // Batteries that do not name themselves cannot be told apart.
    if (!m_store || identity.empty()) return;
    const std::optional<Value> stored = m_store->object(PrefKey::BatteryIdentity);
    const std::string* before = stored ? stored->string() : nullptr;
    if (before && *before == identity) return;
    if (before && !before->empty()) {
        m_store->setObject(PrefKey::BatteryChanged, Value(m_options.clock->now()));
    }
    m_store->setObject(PrefKey::BatteryIdentity, Value(identity));
    m_store->synchronize();
}

void pelloxServer::sync() {
    dropStaleStagedList();
    if (m_store) m_store->synchronize();
}

// A write in pieces whose client went away holds its list no longer than the IPC facility would
// hold the silent connection.
void pelloxServer::dropStaleStagedList() {
    if (m_staged &&
        std::chrono::steady_clock::now() - m_staged->lastPiece > m_options.ipc.idleTimeout)
        m_staged.reset();
}

Value pelloxServer::setListPiece(const std::optional<Dictionary>& arguments) {
    auto refuse = [this](const std::string& why) {
        m_staged.reset();
        return Value(makeDictionary({{PieceReply::Error, Value(why)}}));
    };
    dropStaleStagedList();
    const std::string* key = keyArgument(arguments, Argument::Key);
    const std::string* session = keyArgument(arguments, Argument::Session);
    const Value* piece = argument(arguments, Argument::Piece);
    const Value* elements = argument(arguments, Argument::Elements);
    if (!key || !session || !piece || !piece->integer() || !elements || !elements->array())
        return refuse("a piece of a list needs its key, session, number and elements");
    const std::int64_t number = *piece->integer();
    if (number == 0) {
        m_staged = StagedList{*session, *key, 0, {}, {}};
    } else if (!m_staged || m_staged->session != *session || m_staged->key != *key) {
        return refuse("piece " + std::to_string(number) +
                      " belongs to a write of a list that is no longer under way");
    }
    if (number != m_staged->nextPiece)
        return refuse("piece " + std::to_string(number) + " came where piece " +
                      std::to_string(m_staged->nextPiece) + " was due");
    const Array& given = *elements->array();
    m_staged->elements.insert(m_staged->elements.end(), given.begin(), given.end());
    ++m_staged->nextPiece;
    m_staged->lastPiece = std::chrono::steady_clock::now();
    const auto count = static_cast<std::int64_t>(m_staged->elements.size());
    if (!isNumberOne(argument(arguments, Argument::Last)))
        return Value(makeDictionary({{PieceReply::Count, Value(count)}}));

    if (!m_store) return refuse("the service has no preference store");
    // One transaction: the whole list or, when it fails, nothing and nothing left pending.
    Value list(std::move(m_staged->elements));
    m_staged.reset();
    const bool stored =
        m_store->update(*key, [&list](std::optional<Value>) { return std::optional<Value>(list); });
    if (!stored) return refuse("the preference store did not commit the list");
    return Value(makeDictionary({{PieceReply::Count, Value(count)}}));
}

void pelloxServer::clearTheLogs() {
    if (m_store) {
        m_store->removeAllObjects();
        // The restart ends this process: the wipe must be committed before it.
        m_store->synchronize();
    }
    respring();
}

void pelloxServer::respring() {
    // Ends the host this service runs in, and only it: any other host of the user (a second
    // one, a simulation, a test run) goes on. The host's supervisor starts it again.
    m_options.processRunner->stopThisProcess();
}

void pelloxServer::setBool(const std::optional<Dictionary>& arguments) {
    if (!arguments) return;
    const std::string* key = keyArgument(arguments, Argument::Key);
    if (m_store && key) m_store->setBool(*key, isNumberOne(argument(arguments, Argument::Bool)));
    sync();
}

void pelloxServer::setInteger(const std::optional<Dictionary>& arguments) {
    if (!arguments) return;
    const std::string* key = keyArgument(arguments, Argument::Key);
    // Read as 64 bits and kept as the low 32, signed. The 0 test is on what would be stored, so
    // that a 0 never reaches the store even from a multiple of 2^32.
    const auto wide = static_cast<std::uint64_t>(toInteger(argument(arguments, Argument::Integer)));
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
    if (m_store && key && value != 0) m_store->setInteger(*key, value);
    sync();
}

void pelloxServer::setObject(const std::optional<Dictionary>& arguments) {
    if (!arguments) return;
    const std::string* key = keyArgument(arguments, Argument::Key);
    const Value* object = argument(arguments, Argument::Object);
    if (m_store && key && object) m_store->setObject(*key, *object);
    sync();
}

Value pelloxServer::getBool(const std::optional<Dictionary>& arguments) {
    if (!arguments) return Value(std::int64_t{0});
    sync();
    const std::string* key = keyArgument(arguments, Argument::ForKey);
    const bool stored = m_store && key && m_store->boolean(*key);
    return Value(std::int64_t{stored ? 1 : 0});
}

bool pelloxServer::getObject(const std::optional<Dictionary>& arguments, Data& out,
                             StreamedOutput* stream) {
    // A long log goes from its stored bytes into the reply, never decoded here, and on its way
    // while it is read.
    const std::string* key = arguments ? keyArgument(arguments, Argument::ForKey) : nullptr;
    if (arguments) sync();
    if (!m_store || !key || !m_store->appendEncodedObject(*key, out, stream))
        ValueCodec::encodeTaggedAppend(out, Value(Array{}));
    return true;
}

Value pelloxServer::getInteger(const std::optional<Dictionary>& arguments) {
    if (!arguments) return Value(std::int64_t{0});
    sync();
    const std::string* key = keyArgument(arguments, Argument::ForKey);
    std::optional<Value> stored = m_store && key ? m_store->object(*key) : std::nullopt;
    return stored ? std::move(*stored) : Value(std::int64_t{0});
}

Value pelloxServer::getNewest(const std::optional<Dictionary>& arguments) {
    if (!arguments) return Value(Array{});
    sync();
    const std::string* key = keyArgument(arguments, Argument::ForKey);
    const std::int64_t count = toInteger(argument(arguments, Argument::Count));
    if (!m_store || !key || count <= 0) return Value(Array{});
    std::optional<Value> stored = m_store->newest(*key, static_cast<std::size_t>(count));
    return stored ? std::move(*stored) : Value(Array{});
}

std::optional<Value> pelloxServer::getUDID() {
    auto identifier = m_options.deviceId->identifier();
    if (!identifier) return std::nullopt;
    return Value(std::move(*identifier));
}

}  // namespace pellox
