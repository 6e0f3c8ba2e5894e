#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace pellox {

// Text gathered in `out` and, when a stream is given, handed on in pieces of about PieceSize,
// so that a long log is never held twice, once decoded and once as text. Printers derive from
// it, call handOn() between elements and finish() once at the end.
struct PieceWriter {
    static constexpr std::size_t PieceSize = 64 * 1024;

    std::string& out;
    std::ostream* stream = nullptr;

    void handOn() {
        if (stream && out.size() >= PieceSize) finish();
    }
    void finish() {
        if (!stream) return;
        stream->write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    }
};

}  // namespace pellox
