#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pellox {

// A long text made of numbered blocks that can each be made on their own (a checked log's
// entries, a few thousand at a time): made by two threads at once and written in order, so
// that printing a long log takes about half as long on a machine with a core to spare.
//
// At most a few blocks wait made but unwritten, so the whole text is never in memory. Without
// a second core, or when no thread can be started, the caller makes every block itself.
class ParallelText {
public:
    // Makes block `index` by appending its text to `text`, which comes empty.
    using MakeBlock = std::function<void(std::size_t index, std::string& text)>;

    // Writes blocks 0 to `blocks` - 1 to `out`, in that order. The first of them may have been
    // made already (`made`, in order): only the rest are made here.
    static void write(std::ostream& out, std::size_t blocks, const MakeBlock& make,
                      const std::vector<std::string_view>& made = {});

    // How many blocks may wait made but unwritten.
    static constexpr std::size_t Ahead = 8;
};

}  // namespace pellox
