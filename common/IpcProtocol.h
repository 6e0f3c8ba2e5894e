#pragma once

#include <string_view>

// The battery service's protocol over the IPC facility: the service's name, its eleven messages
// and one of ours beside them, and the keys of their argument maps, spelled as they travel
// (colons included). The service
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
// clang-format on
// getNewest: replies with the last "count" elements of the list under "forKey", oldest first: the
// whole list when it is shorter, an empty list when the key is absent or holds no list, or when
// "count" is missing or not above 0. The overview's beat needs only the newest averages; a log
// kept for years would cost it the whole list every five seconds. It synchronises first, as the
// other getters do. A service without it gives no reply, and the client then reads the whole
// list with getObject:.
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
}  // namespace Argument

}  // namespace pellox::IpcProtocol
