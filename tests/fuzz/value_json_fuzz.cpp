// libFuzzer target for the typed JSON form: any text must give a value or an error, and every
// value (one the text gives, or one the input decodes to as an encoded value) must print and
// parse back to itself.
#include <cstdlib>
#include <string_view>

#include "common/ValueCodec.h"
#include "common/ValueJson.h"

namespace {

void roundTrip(const pellox::Value& value) {
    auto again = pellox::ValueJson::parse(pellox::ValueJson::print(value));
    if (!again.ok() || !(*again == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed =
        pellox::ValueJson::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.ok()) roundTrip(*parsed);
    auto decoded = pellox::ValueCodec::decode(data, size);
    if (decoded.ok()) roundTrip(*decoded);
    return 0;
}
