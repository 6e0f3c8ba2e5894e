#include "cli/ListTextAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "app/client/ExportText.h"
#include "common/EncodedValue.h"
#include "common/ValueJson.h"

namespace pellox {
namespace {

Value records(std::size_t count) {
    Array list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(Value(Dictionary{{"drain", Value(static_cast<std::int64_t>(i) - 70)},
                                        {"time", Value(DateTime(std::chrono::seconds(i)))}}));
    return Value(std::move(list));
}

// A list arriving in pieces, with the text of what was checked made meanwhile. `settle` waits,
// before the last piece, until every block checked so far is made, as a slow service allows.
struct Arrival {
    Data bytes;
    ValueCodec::ListChecker checker;
    std::atomic<std::size_t> made{0};
    std::unique_ptr<ListTextAhead> ahead;

    Arrival(Data encoded, const ListTextAhead::MakeBlock& form, bool settle) : bytes(encoded) {
        ahead = std::make_unique<ListTextAhead>(
            [&, form](ValueCodec::ListBlock block, std::string& text) {
                form(block, text);
                ++made;
            });
        const std::uint8_t* tagged = bytes.data() + 1;
        const std::size_t size = bytes.size() - 1;
        constexpr std::size_t Piece = 64 * 1024;
        for (std::size_t have = std::min(size, Piece);; have = std::min(size, have + Piece)) {
            if (have == size && settle && std::thread::hardware_concurrency() > 1) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (made < checker.checkedBlocks() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            checker.take(tagged, have, size);
            ahead->checked(checker, tagged);
            if (have == size) break;
        }
    }
};

// The text made ahead, followed by the rest, is the text of the whole, in either printed form.
TEST(ListTextAhead, TextMadeAheadAndTheRestAreTheWholesText) {
    const std::size_t blocks = 6;
    const Value list = records((blocks - 1) * ValueCodec::ListReader::BlockSize + 17);
    {
        Arrival arrival(ValueCodec::encode(list), ValueJson::printBlock, true);
        const auto& made = arrival.ahead->finish();
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GE(made.size(), blocks - 2);
        }
        EXPECT_LT(made.size(), blocks);
        std::ostringstream out;
        ASSERT_TRUE(
            ValueJson::printEncoded(out, EncodedValue(arrival.bytes), &arrival.checker, made));
        EXPECT_EQ(out.str(), ValueJson::print(list));
    }
    {
        Arrival arrival(ValueCodec::encode(list), appendExportLogBlock, true);
        const auto& made = arrival.ahead->finish();
        std::ostringstream out;
        writeExportText(
            out,
            ValueCodec::ListReader(arrival.bytes.data(), arrival.bytes.size(), arrival.checker),
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, made);
        EXPECT_EQ(out.str(), buildExportText(list, std::nullopt, std::nullopt));
    }
}

// Text made of a list that then turns out damaged is never printed, nor anything else.
TEST(ListTextAhead, NothingIsPrintedOfAListDamagedAfterItsTextWasBegun) {
    const Value list = records(4 * ValueCodec::ListReader::BlockSize);
    Data damaged = ValueCodec::encode(list);
    damaged[damaged.size() - 3] = 0x7F;  // in the last record
    Arrival arrival(damaged, ValueJson::printBlock, true);
    const auto& made = arrival.ahead->finish();
    EXPECT_FALSE(arrival.checker.isList());
    std::ostringstream out;
    EXPECT_FALSE(ValueJson::printEncoded(out, EncodedValue(arrival.bytes), &arrival.checker, made));
    EXPECT_EQ(out.str(), "");
}

// A list that comes whole at once, or that is short, is not made ahead at all.
TEST(ListTextAhead, ShortOrWholeListsAreLeftToThePrinting) {
    for (const std::size_t count : {std::size_t{3}, 3 * ValueCodec::ListReader::BlockSize}) {
        ListTextAhead ahead(ValueJson::printBlock);
        const Data bytes = ValueCodec::encode(records(count));
        ValueCodec::ListChecker checker;
        checker.take(bytes.data() + 1, bytes.size() - 1, bytes.size() - 1);
        ahead.checked(checker, bytes.data() + 1);
        EXPECT_TRUE(ahead.finish().empty()) << count;
    }
    ListTextAhead unused(ValueJson::printBlock);
    EXPECT_TRUE(unused.finish().empty());
}

}  // namespace
}  // namespace pellox
