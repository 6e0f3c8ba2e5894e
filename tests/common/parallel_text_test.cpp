#include "common/ParallelText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pellox {
namespace {

std::string blockText(std::size_t index) {
    return "<" + std::to_string(index) + ">";
}

// Blocks that take uneven times, as on a busy machine, still come out in order, each once.
TEST(ParallelText, WritesEveryBlockInOrderWhateverEachTakes) {
    for (const std::size_t blocks : {0, 1, 2, 3, 50}) {
        std::mt19937 random(static_cast<unsigned>(blocks));
        std::vector<int> pauses(blocks);
        for (int& p : pauses) p = static_cast<int>(random() % 3);
        std::ostringstream out;
        ParallelText::write(out, blocks, [&](std::size_t index, std::string& text) {
            EXPECT_TRUE(text.empty());
            std::this_thread::sleep_for(std::chrono::milliseconds(pauses[index]));
            text += blockText(index);
        });
        std::string expected;
        for (std::size_t i = 0; i < blocks; ++i) expected += blockText(i);
        EXPECT_EQ(out.str(), expected) << blocks << " blocks";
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
        EXPECT_EQ(out.str().find(blockText(failing)), std::string::npos);
        EXPECT_EQ(out.str().find(blockText(failing + 1) + blockText(failing + 2)),
                  std::string::npos)
            << failing;
    }
}

}  // namespace
}  // namespace pellox
