#include "cli/ListTextAhead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/ThisProcess.h"

namespace pellox {

// Room for the text of about a hundred blocks of a log's records.
struct ListTextAhead::Store {
    static constexpr std::size_t Size = 32u << 20;

    explicit Store(std::size_t size) : text(new char[size]), capacity(size) {
        ThisProcess::preferHugePages(text.get(), capacity);
    }
    ~Store() { ThisProcess::endHugePages(text.get(), capacity); }

    std::unique_ptr<char[]> text;
    std::size_t capacity;
    std::size_t used = 0;
};

ListTextAhead::ListTextAhead(MakeBlock make) : m_make(std::move(make)) {}

ListTextAhead::~ListTextAhead() {
    finish();
}

void ListTextAhead::checked(const ValueCodec::ListChecker& checker, const std::uint8_t* bytes) {
    if (checker.isList()) return;
    const std::size_t checkedBlocks = checker.checkedBlocks();
    {
        std::lock_guard lock(m_lock);
        if (m_stopped || checkedBlocks <= m_blocks.size()) return;
        while (m_blocks.size() < checkedBlocks)
            m_blocks.push_back(checker.block(bytes, m_blocks.size()));
    }
    m_handed.notify_one();
    // Without a second core the helper would only take turns with the receiving.
    if (m_thread.joinable() || std::thread::hardware_concurrency() < 2) return;
    try {
        m_thread = std::thread([this] { makeBlocks(); });
    } catch (const std::system_error&) {
        // No thread to be had: the blocks are all made when printed.
    }
}

void ListTextAhead::makeBlocks() {
    // Made in one string whose pages stay warm, then copied to where it is held.
    std::string text;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_handed.wait(lock, [&] { return m_stopped || m_made.size() < m_blocks.size(); });
        if (m_stopped || m_held > MaxHeld) return;
        const ValueCodec::ListBlock block = m_blocks[m_made.size()];
        lock.unlock();
        try {
            text.clear();
            m_make(block, text);
            hold(text);
        } catch (...) {
            // Made again when printed, where a failure is the caller's to see.
            return;
        }
        lock.lock();
    }
}

void ListTextAhead::hold(const std::string& text) {
    // Only this thread adds stores, and the caller reads them after finish().
    if (m_stores.empty() || m_stores.back()->capacity - m_stores.back()->used < text.size())
        m_stores.push_back(std::make_unique<Store>(std::max(Store::Size, text.size())));
    Store& store = *m_stores.back();
    char* at = store.text.get() + store.used;
    std::copy(text.begin(), text.end(), at);
    store.used += text.size();
    std::lock_guard lock(m_lock);
    m_held += text.size();
    m_made.emplace_back(at, text.size());
}

const std::vector<std::string_view>& ListTextAhead::finish() {
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
    }
    m_handed.notify_one();
    if (m_thread.joinable()) m_thread.join();
    return m_made;
}

}  // namespace pellox
