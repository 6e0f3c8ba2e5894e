#pragma once

#include <cstddef>

namespace pellox {

// Lets the writer of a long encoding hand its start on while it makes the rest: a reply of
// megabytes then travels while it is still being read from the store, not only after.
class StreamedOutput {
public:
    virtual ~StreamedOutput() = default;
    // The buffer will hold exactly `size` more bytes than it holds now once the value is whole.
    // False when what is written cannot go before it is whole; sendSoFar() then does nothing.
    // A writer that ends up with another size, or fails, after some of it went, loses it all:
    // what went cannot be taken back.
    virtual bool expect(std::size_t size) = 0;
    // What the buffer holds so far may go now, as far as it can without waiting.
    virtual void sendSoFar() = 0;
};

}  // namespace pellox
