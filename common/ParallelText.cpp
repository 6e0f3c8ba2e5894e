#include "common/ParallelText.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pellox {
namespace {

// The blocks' state, shared by the writer and the one helper thread. The writer makes the even
// blocks and the helper the odd ones, so that both are busy all along: taking blocks as they
// come, the writer, which also writes, would leave the helper waiting for room or take its turn.
class Blocks {
public:
    // Blocks before `first` were made already.
    Blocks(std::size_t count, std::size_t first, const ParallelText::MakeBlock& make)
        : m_make(make), m_first(first), m_done(count, false), m_texts(count), m_written(first) {}

    // The helper's part: every other block from the second to make, never more than
    // ParallelText::Ahead before the writer.
    void makeOdd() {
        for (std::size_t index = m_first + 1; index < m_done.size(); index += 2) {
            std::string text;
            {
                std::unique_lock lock(m_lock);
                m_room.wait(lock,
                            [&] { return m_stopped || index - m_written < ParallelText::Ahead; });
                if (m_stopped) return;
                text = takeSpare();
            }
            try {
                m_make(index, text);
            } catch (...) {
                std::lock_guard lock(m_lock);
                stop(std::current_exception());
                return;
            }
            std::lock_guard lock(m_lock);
            m_texts[index] = std::move(text);
            m_done[index] = true;
            m_made.notify_all();
        }
    }

    // Writes the blocks in order: those made already, those the helper made, and, with
    // `helped`, every other one it makes itself; without, all of them.
    void writeAll(std::ostream& out, const std::vector<std::string_view>& made, bool helped) {
        for (std::size_t index = 0; index < m_first; ++index)
            out.write(made[index].data(), static_cast<std::streamsize>(made[index].size()));
        std::string own;
        for (std::size_t index = m_first; index < m_done.size(); ++index) {
            if (!helped || (index - m_first) % 2 == 0) {
                own.clear();
                m_make(index, own);
                out.write(own.data(), static_cast<std::streamsize>(own.size()));
            } else {
                std::unique_lock lock(m_lock);
                m_made.wait(lock, [&] { return m_done[index] || m_failure; });
                if (m_failure) std::rethrow_exception(m_failure);
                std::string text = std::move(m_texts[index]);
                lock.unlock();
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
                lock.lock();
                text.clear();
                m_spares.push_back(std::move(text));
            }
            std::lock_guard lock(m_lock);
            m_written = index + 1;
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
    const std::size_t m_first;
    std::mutex m_lock;
    std::condition_variable m_made, m_room;
    std::vector<bool> m_done;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_spares;
    std::size_t m_written;
    bool m_stopped = false;
    std::exception_ptr m_failure;
};

}  // namespace

void ParallelText::write(std::ostream& out, std::size_t blocks, const MakeBlock& make,
                         const std::vector<std::string_view>& made) {
    const std::size_t first = std::min(made.size(), blocks);
    Blocks state(blocks, first, make);
    std::thread helper;
    if (blocks - first > 1 && std::thread::hardware_concurrency() > 1) {
        try {
            helper = std::thread([&state] { state.makeOdd(); });
        } catch (const std::system_error&) {
            // No thread to be had: the writer makes every block itself.
        }
    }
    try {
        state.writeAll(out, made, helper.joinable());
    } catch (...) {
        state.stopAll();
        if (helper.joinable()) helper.join();
        throw;
    }
    if (helper.joinable()) helper.join();
}

}  // namespace pellox
