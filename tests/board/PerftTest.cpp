/*
 * Counts the leaf positions of the move tree to fixed depths and compares them with known totals,
 * so an error in generating, making or unmaking moves shows as a wrong number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;

using support::perft;

TEST(PerftTest, InitialPosition) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    MoveGen gen;
    EXPECT_EQ(perft(pos, gen, 1, true), 20u);
    EXPECT_EQ(perft(pos, gen, 2, true), 400u);
    EXPECT_EQ(perft(pos, gen, 3, true), 8902u);
    EXPECT_EQ(perft(pos, gen, 4, true), 197281u);
}

// Every position of the public suite, to the depths whose counts stay small enough for CI.
TEST(PerftTest, PublicSuite) {
    int positions = 0;
    MoveGen gen;
    for (const support::PerftLine& line : support::perftLines("perftsuite.epd")) {
        Position pos = TextIO::readFEN(line.fen);
        const Position before(pos);
        positions++;
        for (const auto& [depth, expected] : line.counts) {
            if (expected > 200000)
                continue;
            EXPECT_EQ(perft(pos, gen, depth, true), expected) << line.fen << " depth " << depth;
        }
        // All depths ran on this one board, so a move not taken back exactly shows here.
        EXPECT_TRUE(pos.equals(before)) << line.fen;
    }
    // Without this count, a suite read only in part would still pass.
    EXPECT_EQ(positions, 126);
}
