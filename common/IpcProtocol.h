#pragma once

#include <string_view>

// The battery service's protocol over the IPC facility: the service's name, its eleven messages
// and the keys of their argument maps, spelled as they travel (colons included). The service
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
// clang-format on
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
}  // namespace Argument

}  // namespace pellox::IpcProtocol
