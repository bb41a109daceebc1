// Chess960 perft counts against tests/data/chess960.epd, counted by another engine: the 960
// start positions in order, then random continuations that have lost part of their castling
// rights (tools/chess960-perft-table.sh writes the table). The full table, the continuations'
// depth 5 included, is checked by zelphyr-perft --suite tests/data/chess960.epd 5.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

const std::vector<support::PerftLine>& table() {
    static const std::vector<support::PerftLine> lines = support::perftLines("chess960.epd");
    return lines;
}

// With assertions on, every move checks the whole board: only every eighth position is counted deep.
#ifdef NDEBUG
constexpr int deepStride = 1;
#else
constexpr int deepStride = 8;
#endif

// The lines [first, last) with a count at depth, every stride-th one of them, checked to depth.
int checkDeep(std::size_t first, std::size_t last, int depth, int stride) {
    MoveGen gen;
    int checked = 0, seen = 0;
    for (std::size_t i = first; i < last && i < table().size(); i++) {
        const support::PerftLine& line = table()[i];
        for (const auto& [d, expected] : line.counts) {
            if (d != depth || seen++ % stride != 0)
                continue;
            Position pos = TextIO::readFEN(line.fen);
            EXPECT_EQ(support::perft(pos, gen, d, false), expected) << line.fen << " depth " << d;
            checked++;
        }
    }
    return checked;
}

// The deep counts in four parts of the table, so that they run side by side.
class Chess960DeepPerftTest : public ::testing::TestWithParam<int> {
protected:
    static constexpr int parts = 4;
    std::size_t first(std::size_t n) const { return n * GetParam() / parts; }
    std::size_t last(std::size_t n) const { return n * (GetParam() + 1) / parts; }
};

}  // namespace

// Every position to depth 3, the key checked at every node; the first 960 are the start
// positions by their numbers.
TEST(Chess960PerftTest, EveryPositionToDepthThree) {
    ASSERT_EQ(table().size(), 1024u);
    MoveGen gen;
    for (std::size_t i = 0; i < table().size(); i++) {
        const support::PerftLine& line = table()[i];
        if (i < 960) {
            EXPECT_EQ(line.fen, TextIO::chess960StartFEN(int(i)));
        }
        Position pos = TextIO::readFEN(line.fen);
        ASSERT_TRUE(pos.isChess960() || pos.getCastleMask() == 0) << line.fen;
        for (const auto& [depth, expected] : line.counts) {
            if (depth > 3)
                continue;
            EXPECT_EQ(support::perft(pos, gen, depth, true), expected) << line.fen << " depth " << depth;
        }
    }
}

TEST_P(Chess960DeepPerftTest, StartPositionsToDepthFive) {
    EXPECT_GE(checkDeep(first(960), last(960), 5, deepStride), 16 / deepStride);
}

TEST_P(Chess960DeepPerftTest, ContinuationsToDepthFour) {
    EXPECT_GE(checkDeep(960 + first(64), 960 + last(64), 4, deepStride), 16 / deepStride);
}

INSTANTIATE_TEST_SUITE_P(Chess960PerftTest, Chess960DeepPerftTest, ::testing::Range(0, 4));
