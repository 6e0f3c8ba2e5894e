/*
 * Checks ParallelText::write, which calls a block function for each index and writes the texts to
 * the stream in index order, however long each block takes. Texts passed as made stand for the
 * first blocks: they are written as given and their blocks are not called. A block that throws
 * ends the writing, and its exception reaches the caller.
 */
#include "common/ParallelText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace pellox {
namespace {

// Block text that names its index, so order and duplicates show in the output.
std::string blockText(std::size_t index) {
    return "<" + std::to_string(index) + ">";
}

// Blocks that take uneven times, as on a busy machine, still come out in order, each once; those
// made already are written as they were and never made again.
TEST(ParallelText, WritesEveryBlockInOrderWhateverEachTakes) {
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0},  {1, 0},  {2, 0},  {3, 0},
                                                         {50, 0}, {1, 1},  {2, 1},  {3, 3},
                                                         {50, 1}, {50, 7}, {50, 49}};
    for (const auto& [blocks, madeBefore] : cases) {
        // Seeding with the block count gives each case the same pauses of 0 to 2 ms on every run.
        std::mt19937 random(static_cast<unsigned>(blocks));
        std::vector<int> pauses(blocks);
        for (int& p : pauses) p = static_cast<int>(random() % 3);
        std::vector<std::string> madeTexts;
        // Made texts are wrapped in parentheses, so the output shows whether a block came from
        // made or from a call.
        for (std::size_t i = 0; i < madeBefore; ++i) madeTexts.push_back("(" + blockText(i) + ")");
        const std::vector<std::string_view> made(madeTexts.begin(), madeTexts.end());
        std::ostringstream out;
        ParallelText::write(
            out, blocks,
            [&](std::size_t index, std::string& text) {
                // Each call gets an empty string to fill, and only indexes past the made ones are
                // called.
                EXPECT_TRUE(text.empty());
                EXPECT_GE(index, madeBefore);
                std::this_thread::sleep_for(std::chrono::milliseconds(pauses[index]));
                text += blockText(index);
            },
            made);
        std::string expected;
        for (std::size_t i = 0; i < blocks; ++i)
            expected += i < madeBefore ? madeTexts[i] : blockText(i);
        EXPECT_EQ(out.str(), expected) << blocks << " blocks, " << madeBefore << " made";
    }
}

// A block that fails ends the writing with its failure: no hang, and nothing after it written.
TEST(ParallelText, AFailingBlockEndsTheWritingWithItsFailure) {
    for (const std::size_t failing : {0, 1, 7, 30}) {
        std::ostringstream out;
        EXPECT_THROW(ParallelText::write(out, 40,
                                         [&](std::size_t index, std::string& text) {
                                             if (index == failing)
                                                 throw std::runtime_error("no memory");
                                             text += blockText(index);
                                         }),
                     std::runtime_error);
        // Neither the failing block's text nor two later blocks written back to back may appear.
        EXPECT_EQ(out.str().find(blockText(failing)), std::string::npos);
        EXPECT_EQ(out.str().find(blockText(failing + 1) + blockText(failing + 2)),
                  std::string::npos)
            << failing;
    }
}

}  // namespace
}  // namespace pellox
