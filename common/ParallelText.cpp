#include "common/ParallelText.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pellox {
namespace {

// The blocks' state, shared by the writer and the one helper thread.
class Blocks {
public:
    Blocks(std::size_t count, const ParallelText::MakeBlock& make)
        : m_make(make), m_done(count, false), m_texts(count) {}

    // `waitForRoom`: for the helper, which takes and makes blocks until none is left, waiting
    // while too many are ahead of the writer. Otherwise for the writer, which must not wait, as
    // only it makes room: it makes one block when there is room for it, and returns.
    void makeSome(bool waitForRoom) {
        std::unique_lock lock(m_lock);
        for (;;) {
            if (m_next == m_done.size() || m_stopped) return;
            // The writer takes a block only while fewer than half the blocks allowed are
            // ahead: were it to fill the room it makes, the helper would find none.
            const std::size_t room = waitForRoom ? ParallelText::Ahead : ParallelText::Ahead / 2;
            if (m_next - m_written >= room) {
                if (!waitForRoom) return;
                m_room.wait(lock);
                if (m_stopped) return;
                continue;
            }
            const std::size_t index = m_next++;
            std::string text = takeSpare();
            lock.unlock();
            try {
                m_make(index, text);
            } catch (...) {
                lock.lock();
                stop(std::current_exception());
                return;
            }
            lock.lock();
            m_texts[index] = std::move(text);
            m_done[index] = true;
            m_made.notify_all();
            if (!waitForRoom) return;
        }
    }

    // Writes the blocks in order, making what the helper has not taken meanwhile.
    void writeAll(std::ostream& out) {
        for (std::size_t index = 0; index < m_done.size(); ++index) {
            makeSome(false);
            std::unique_lock lock(m_lock);
            m_made.wait(lock, [&] { return m_done[index] || m_failure; });
            if (m_failure) std::rethrow_exception(m_failure);
            std::string text = std::move(m_texts[index]);
            lock.unlock();
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            lock.lock();
            text.clear();
            m_spares.push_back(std::move(text));
            ++m_written;
            m_room.notify_all();
        }
    }

    // Ends the work: the helper takes no more blocks, and what failed reaches the writer.
    void stop(std::exception_ptr failure = nullptr) {
        m_stopped = true;
        if (failure && !m_failure) m_failure = failure;
        m_made.notify_all();
        m_room.notify_all();
    }
    void stopAll() {
        std::lock_guard lock(m_lock);
        stop();
    }

private:
    // A block's text reuses the memory of one written before: fresh pages for each would fault.
    std::string takeSpare() {
        if (m_spares.empty()) return {};
        std::string text = std::move(m_spares.back());
        m_spares.pop_back();
        return text;
    }

    const ParallelText::MakeBlock& m_make;
    std::mutex m_lock;
    std::condition_variable m_made, m_room;
    std::vector<bool> m_done;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_spares;
    std::size_t m_next = 0;
    std::size_t m_written = 0;
    bool m_stopped = false;
    std::exception_ptr m_failure;
};

}  // namespace

void ParallelText::write(std::ostream& out, std::size_t blocks, const MakeBlock& make) {
    Blocks state(blocks, make);
    std::thread helper;
    if (blocks > 1 && std::thread::hardware_concurrency() > 1) {
        try {
            helper = std::thread([&state] { state.makeSome(true); });
        } catch (const std::system_error&) {
            // No thread to be had: the writer makes every block itself.
        }
    }
    try {
        state.writeAll(out);
    } catch (...) {
        state.stopAll();
        if (helper.joinable()) helper.join();
        throw;
    }
    if (helper.joinable()) helper.join();
}

}  // namespace pellox
