#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/ValueCodec.h"

namespace pellox {

// A long list's text made ahead, a block at a time, by a helper thread while the rest of the
// list's bytes are still on their way: the client is otherwise idle while the service reads.
// The text is only held: whether it is printed is up to the caller, once the whole list is
// known to decode (ParallelText::write then writes it first and makes only the rest).
class ListTextAhead {
public:
    // Makes `block` by appending its text to `text`, which comes empty.
    using MakeBlock = std::function<void(ValueCodec::ListBlock block, std::string& text)>;

    explicit ListTextAhead(MakeBlock make);
    ~ListTextAhead();
    ListTextAhead(const ListTextAhead&) = delete;
    ListTextAhead& operator=(const ListTextAhead&) = delete;

    // After `checker` took more of the list at `bytes`, which must stay there until finish():
    // the blocks it checked to their end are made. Once it took the whole list, nothing more is
    // made ahead; printing takes over.
    void checked(const ValueCodec::ListChecker& checker, const std::uint8_t* bytes);
    // Ends the making, waiting for a block under way: the text of the blocks made, from the
    // first, in order, held as long as this is.
    const std::vector<std::string_view>& finish();

    // The text held at most; past it nothing more is made ahead.
    static constexpr std::size_t MaxHeld = 256u << 20;

private:
    void makeBlocks();
    void hold(const std::string& text);

    const MakeBlock m_make;
    std::mutex m_lock;
    std::condition_variable m_handed;
    std::vector<ValueCodec::ListBlock> m_blocks;
    // Held in a few big stores rather than a string each: fresh pages fault one at a time, and
    // a store takes huge pages where the system has them.
    struct Store;
    std::vector<std::unique_ptr<Store>> m_stores;
    std::vector<std::string_view> m_made;
    std::size_t m_held = 0;
    bool m_stopped = false;
    std::thread m_thread;
};

}  // namespace pellox
