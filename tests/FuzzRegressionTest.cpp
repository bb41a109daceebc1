// Inputs found by the fuzz targets under tests/fuzz, kept as ordinary tests.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/Position.h"
#include "chess/board/TextIO.h"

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

// An en passant field that a double pawn push can reach (e4 with White to
// move) must not make the reader change the board: trying that push as an en
// passant capture took a phantom pawn away and put it back on e3.
TEST(FuzzRegressionTest, EnPassantFieldNeverChangesTheBoard) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e5 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f4 0 3",
    };
    for (const char* fen : fens) {
        const std::string text(fen);
        const std::string placement = text.substr(0, text.find(' '));
        Position pos = TextIO::readFEN(text);
        const std::string written = TextIO::toFEN(pos);
        EXPECT_EQ(written.substr(0, written.find(' ')), placement) << fen;
        EXPECT_EQ(TextIO::readFEN(written), pos) << fen;

        const MoveList moves = MoveGen().legalMoves(pos);
        const Position before = pos;
        for (const Move& m : moves) {
            UndoInfo ui;
            pos.makeMove(m, ui);
            pos.unMakeMove(m, ui);
            EXPECT_EQ(pos, before) << fen << " " << TextIO::moveToString(pos, m, true);
        }
    }
}
