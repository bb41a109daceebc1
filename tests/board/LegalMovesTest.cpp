/*
 * Checks isLegal, the legality answer for a single move, against the full list from legalMoves.
 * The first test fixes the expected answer for hand-picked moves, one rule at a time, and puts
 * each to both functions. The second has no fixed answers: it gathers suite positions and random
 * odd boards and requires the two functions to agree move by move. Both look a move up through
 * listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "chess/board/ChessParseError.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/MoveGen.h"
#include "chess/board/Piece.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::mv;

namespace {

bool listed(const MoveList& moves, const Move& m) {
    return std::any_of(moves.begin(), moves.end(), [&](const Move& x) { return x.equals(m); });
}

}  // namespace

TEST(LegalMovesTest, IsLegalAnswersEveryKindOfMove) {
    struct Case {
        const char* name;
        const char* fen;
        Move move;
        bool legal;
    };
    const char* start = TextIO::startPosFEN;
    const char* promo = "4k3/P7/8/8/8/8/8/4K3 w - - 0 1";
    // After e5 takes d6 the diagonal g7, f6, e5, d4, c3, b2 stands open and leaves the king in
    // check, while c5 takes d6 keeps e5 in place.
    const char* epPin = "7k/6b1/8/2PpP3/8/8/1K6/8 w - d6 0 1";  // e5 shields b2 from g7
    const Case cases[] = {
        {"plain move", start, mv("e2", "e4"), true},
        {"pinned knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", mv("e2", "c3"), false},
        {"king into attack", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", mv("e1", "e2"), false},
        {"king takes the attacker", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", mv("e1", "d2"), true},
        {"castling", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", mv("e1", "g1"), true},
        {"castling through check", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", mv("e1", "g1"), false},
        {"castling into check", "4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", mv("e1", "g1"), false},
        {"castling out of check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", mv("e1", "g1"), false},
        {"castling without the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", mv("e1", "g1"), false},
        {"en passant", epPin, mv("c5", "d6"), true},
        {"en passant of a pinned pawn", epPin, mv("e5", "d6"), false},
        {"empty square", start, mv("e3", "e4"), false},
        {"wrong side", start, mv("e7", "e5"), false},
        {"no move at all", start, mv("e2", "e2"), false},
        {"off the board", start, Move(64, 0, Piece::EMPTY), false},
        {"promotion", promo, mv("a7", "a8", Piece::WQUEEN), true},
        {"underpromotion", promo, mv("a7", "a8", Piece::WKNIGHT), true},
        {"promotion without piece", promo, mv("a7", "a8"), false},
        {"promotion to the other colour", promo, mv("a7", "a8", Piece::BQUEEN), false},
        {"promotion of a plain move", start, mv("e2", "e4", Piece::WQUEEN), false},
    };
    for (const Case& c : cases) {
        const Position pos = TextIO::readFEN(c.fen);
        EXPECT_EQ(c.legal, isLegal(pos, c.move)) << c.name;
        EXPECT_EQ(c.legal, listed(legalMoves(pos), c.move)) << c.name;
    }

    // White to move may take Black's king (no FEN reads such a board): the list then holds
    // that capture alone.
    Position pos;
    pos.setPiece(TextIO::getSquare("e8"), Piece::BKING);
    pos.setPiece(TextIO::getSquare("e1"), Piece::WKING);
    pos.setPiece(TextIO::getSquare("e2"), Piece::WROOK);
    EXPECT_TRUE(isLegal(pos, mv("e2", "e8")));
    // The step to d1 is safe by itself; it is refused only because a king capture pushes every
    // other move off the list.
    EXPECT_FALSE(isLegal(pos, mv("e1", "d1")));
}

// On the suites' boards and odd ones, isLegal keeps exactly the listed moves among everything
// the generator offers.
static bool epSquareFromADoubleStep(const Position& pos) {
    if (pos.getEpSquare() == -1)
        return true;
    try {
        // Writing the position and reading it back lets the reader's own rule decide: a square it
        // drops no longer equals the one recorded here.
        return TextIO::readFEN(TextIO::toFEN(pos)).getEpSquare() == pos.getEpSquare();
    } catch (const ChessParseError&) {
        // A board the reader rejects outright is left out too, but only if it has an en passant
        // square, since others never reach the reader.
        return false;
    }
}

TEST(LegalMovesTest, IsLegalAgreesWithTheList) {
    std::vector<Position> positions = support::suitePositions();
    std::mt19937 rng(5);
    // The limit counts the suite positions as well, so odd boards only fill the rest up to 1300.
    while (positions.size() < 1300) {
        // Two kings of a colour share one recorded king square; no game has them. Nor has one
        // an en passant square that no double step left, which the FEN reader drops.
        const Position pos = support::oddBoard(rng);
        if (pos.nPieces(Piece::WKING) <= 1 && pos.nPieces(Piece::BKING) <= 1 && epSquareFromADoubleStep(pos))
            positions.push_back(pos);
    }
    MoveGen gen;
    for (const Position& pos : positions) {
        const MoveList legal = legalMoves(pos);
        for (const Move& m : support::pseudoLegalMoves(gen, pos))
            ASSERT_EQ(listed(legal, m), isLegal(pos, m)) << TextIO::toFEN(pos) << " " << support::coord(m);
        // The loop above sees only moves the generator offers; this one also catches a listed move
        // that isLegal refuses and the generator never offered.
        for (const Move& m : legal)
            ASSERT_TRUE(isLegal(pos, m)) << TextIO::toFEN(pos) << " " << support::coord(m);
    }
}
