#pragma once

#include <string_view>

// The battery service's protocol over the IPC facility: the service's name, its eleven messages
// and three of ours beside them, the keys of their argument maps and of the battery state's reply,
// spelled as they travel (colons included). The service
// (pelloxServer) and its client (pelloxServerController) both use these constants, so renaming
// one changes both ends or fails to build.
namespace pellox::IpcProtocol {

inline constexpr std::string_view ServiceName = "com.pellox.pelloxServer";

// Each message with the client function that sends it (pelloxServerController), the service
// function that answers it (pelloxServer) and its argument map, in the order the service registers
// them. "no reply": the client sends and does not wait; every other call waits for the reply.
namespace Message {
// clang-format off
//                                                                  client            service       arguments
inline constexpr std::string_view Sync         = "sync";         // synchronize       sync          no reply
inline constexpr std::string_view GetThePellox = "getThePellox"; // printThePellox    getThePellox
inline constexpr std::string_view ClearTheLogs = "clearTheLogs"; // clearTheLog       clearTheLogs  no reply
inline constexpr std::string_view Respring     = "respring";     // respring          respring      no reply
inline constexpr std::string_view SetBool      = "setBool:";     // setBool           setBool       {Key, Bool}
inline constexpr std::string_view SetInteger   = "setInteger:";  // setInteger        setInteger    {Key, Integer}
inline constexpr std::string_view SetObject    = "setObject:";   // setObject         setObject     {Key, Object}
inline constexpr std::string_view GetBool      = "getBool:";     // getBool           getBool       {ForKey}
inline constexpr std::string_view GetObject    = "getObject:";   // getObject         getObject     {ForKey}
inline constexpr std::string_view GetInteger   = "getInteger:";  // getInteger        getInteger    {ForKey}
inline constexpr std::string_view GetUDID      = "getUDID";      // getUDID           getUDID
inline constexpr std::string_view GetNewest    = "getNewest:";   // getNewest         getNewest     {ForKey, Count}
inline constexpr std::string_view GetBatteryState = "getBatteryState"; // getBatteryState getBatteryState
inline constexpr std::string_view SetListPiece = "setListPiece:"; // storeList    setListPiece  {Key, Session, Piece, Elements, Last}
// clang-format on
// getNewest: replies with the last "count" elements of the list under "forKey", oldest first: the
// whole list when it is shorter, an empty list when the key is absent or holds no list, or when
// "count" is missing or not above 0. The overview's beat needs only the newest averages; a log
// kept for years would cost it the whole list every five seconds. It synchronises first, as the
// other getters do. A service without it gives no reply, and the client then reads the whole
// list with getObject:.
//
// getBatteryState replies with a dictionary of BatteryReply's members: whether the machine has a
// system battery, its charging state, its charge limit and its identity, read afresh from the
// battery the figures of getThePellox come from, so that every client of one host agrees with
// them and none reads the battery itself. A service without it gives no reply: the client then
// knows no state.
//
// setListPiece: writes a list too long for one request in pieces: "piece" counts them from 0
// within a "session" (a text the client makes up), "elements" are the piece's elements in order,
// and "last" is 1 on the final piece. The service holds the pieces and, at the last, stores the
// whole list under "key" as one change, so no reader ever sees part of it and a write broken off
// leaves the old value. A session's first piece drops any other write in pieces under way, and
// one left without a piece for the IPC idle time-out is dropped. Each piece is answered with a
// dictionary: "error", the reason, when it is refused (the session is then dropped and nothing is
// written), and otherwise "count", the elements held so far (at the last piece: stored). A
// service without it gives no reply.
}  // namespace Message

// The keys of the argument maps.
namespace Argument {
// The preference key a setter writes.
inline constexpr std::string_view Key = "key";
// The value a setter writes: booleans and integers travel as numbers.
inline constexpr std::string_view Bool = "bool";
inline constexpr std::string_view Integer = "integer";
inline constexpr std::string_view Object = "object";
// The preference key a getter reads.
inline constexpr std::string_view ForKey = "forKey";
// How many of a list's newest elements getNewest: replies with.
inline constexpr std::string_view Count = "count";
// A write in pieces (setListPiece:): its session, the piece's number and elements, and 1 on the
// last piece.
inline constexpr std::string_view Session = "session";
inline constexpr std::string_view Piece = "piece";
inline constexpr std::string_view Elements = "elements";
inline constexpr std::string_view Last = "last";
}  // namespace Argument

// The members of setListPiece:'s reply.
namespace PieceReply {
inline constexpr std::string_view Error = "error";
inline constexpr std::string_view Count = "count";
}  // namespace PieceReply

// The members of getBatteryState's reply. Booleans travel as numbers (1 or 0).
namespace BatteryReply {
// 1 when the machine has a present system battery, 0 when it has none.
inline constexpr std::string_view Present = "present";
// One of the States texts; any other text is a state not determined.
inline constexpr std::string_view State = "state";
// The charge level, in percent of the full capacity, at which charging stops; absent without a
// limit below 100.
inline constexpr std::string_view ChargeLimit = "chargeLimit";
// The batteries' identity as one text ("manufacturer model, serial N"); "" when none names
// itself.
inline constexpr std::string_view Identity = "identity";

// The charging state, from the driver's status (never from the current's sign).
namespace States {
inline constexpr std::string_view Unknown = "unknown";
inline constexpr std::string_view Unplugged = "unplugged";
inline constexpr std::string_view Charging = "charging";
inline constexpr std::string_view Full = "full";
}  // namespace States
}  // namespace BatteryReply

}  // namespace pellox::IpcProtocol
