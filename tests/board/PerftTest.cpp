#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

// Full make/unmake at every node, the key checked against a fresh computation on the way.
std::uint64_t perft(Position& pos, MoveGen& gen, int depth) {
    MoveList& moves = gen.pseudoLegalMoves(pos);
    std::uint64_t n = 0;
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        if (pos.zobristHash() != pos.computeZobristHash())
            ADD_FAILURE() << "key drift after " << TextIO::toFEN(pos);
        if (!MoveGen::canTakeKing(pos))
            n += depth <= 1 ? 1 : perft(pos, gen, depth - 1);
        pos.unMakeMove(m, ui);
    }
    gen.returnMoveList(moves);
    return n;
}

}  // namespace

TEST(PerftTest, InitialPosition) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    MoveGen gen;
    EXPECT_EQ(perft(pos, gen, 1), 20u);
    EXPECT_EQ(perft(pos, gen, 2), 400u);
    EXPECT_EQ(perft(pos, gen, 3), 8902u);
    EXPECT_EQ(perft(pos, gen, 4), 197281u);
}

// Every position of the public suite, to the depths whose counts stay small enough for CI.
TEST(PerftTest, PublicSuite) {
    int positions = 0;
    MoveGen gen;
    for (const std::string& line : support::suiteLines("perftsuite.epd")) {
        std::stringstream ss(line);
        std::string fen, field;
        std::getline(ss, fen, ';');
        Position pos = TextIO::readFEN(fen);
        const Position before(pos);
        positions++;
        while (std::getline(ss, field, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            if (std::sscanf(field.c_str(), " D%d %llu", &depth, &expected) != 2 || expected > 200000)
                continue;
            EXPECT_EQ(perft(pos, gen, depth), expected) << fen << " depth " << depth;
        }
        EXPECT_TRUE(pos.equals(before)) << fen;
    }
    EXPECT_EQ(positions, 126);
}
