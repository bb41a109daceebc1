// Inputs found by the fuzz targets under tests/fuzz, kept as ordinary tests.
#include <gtest/gtest.h>

#include <climits>

#include "chess/MoveGen.h"
#include "chess/Position.h"
#include "chess/TextIO.h"

using namespace chess;

// A FEN may carry any 32-bit clock values; playing a move on such a position
// must neither overflow nor make the clocks negative.
TEST(FuzzRegressionTest, ClocksAtIntLimitSurviveAMove) {
    const std::string fen = "4k3/8/8/8/8/8/8/4K3 b - - 2147483647 2147483647";
    Position pos = TextIO::readFEN(fen);
    const Move kingStep(TextIO::getSquare("e8"), TextIO::getSquare("d8"), Piece::EMPTY);
    UndoInfo ui;
    pos.makeMove(kingStep, ui);
    EXPECT_GE(pos.halfMoveClock, 0);
    EXPECT_GE(pos.fullMoveCounter, 1);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
    pos.unMakeMove(kingStep, ui);
    EXPECT_EQ(TextIO::toFEN(pos), fen);
}
