// libFuzzer target for the value decoder: any input must give a value or an error, and a value
// must encode and decode back to itself.
#include <cstdlib>

#include "common/ValueCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = pellox::ValueCodec::decode(data, size);
    if (decoded.ok()) {
        auto again = pellox::ValueCodec::decode(pellox::ValueCodec::encode(*decoded));
        if (!again.ok() || !(*again == *decoded)) std::abort();
    }
    return 0;
}
