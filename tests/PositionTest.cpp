/*
 * Pins down how a position is stored and changed: Zobrist keys, square and move numbering,
 * castling rights, en passant squares and both clocks. Positions are read from FEN text, changed
 * with makeMove and compared with a fixed constant, with a key recomputed from scratch, or with a
 * copy taken beforehand. Taking a move back needs the same move and the UndoInfo that makeMove
 * filled for it; where nothing is undone, one UndoInfo is simply overwritten by the next move.
 */
#include <gtest/gtest.h>

#include "chess/MoveGen.h"
#include "chess/Position.h"
#include "chess/TextIO.h"

using namespace chess;

namespace {

Move mv(const char* from, const char* to, int promo = Piece::EMPTY) {
    return Move(TextIO::getSquare(from), TextIO::getSquare(to), promo);
}

} // namespace

// The constants tie the random sequence and the order in which the key tables take values from it,
// so reordering the tables fails here even if the keys remain consistent with each other.
TEST(PositionTest, ReferenceKeys) {
    EXPECT_EQ(std::uint64_t(Position::getRandomHashVal(0)), 0xD7F5BAE778359690ULL);
    EXPECT_EQ(std::uint64_t(Position::psHashKeys[0][0]), 0xD7F5BAE778359690ULL);
    EXPECT_EQ(std::uint64_t(Position::whiteHashKey), 0xC98143A7869AA213ULL);
    EXPECT_EQ(std::uint64_t(Position().zobristHash()), 0x3824887453435841ULL);

    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_EQ(pos.zobristHash(), -1100549336306736929LL);
    EXPECT_EQ(pos.getCastleMask(), 15);
    EXPECT_EQ(pos.getEpSquare(), -1);

    UndoInfo ui;
    pos.makeMove(mv("e2", "e4"), ui);
    // No black pawn stands on d4 or f4, so the double step leaves no en passant square and none
    // enters the key.
    EXPECT_EQ(pos.getEpSquare(), -1);
    EXPECT_EQ(std::uint64_t(pos.zobristHash()), 0xFCB1E06BEEDA68BFULL);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
}

TEST(PositionTest, SquareHelpersAndMoves) {
    EXPECT_EQ(Position::getSquare(4, 0), 4);
    EXPECT_EQ(Position::getSquare(7, 7), 63);
    EXPECT_EQ(Position::getX(63), 7);
    EXPECT_EQ(Position::getY(63), 7);
    EXPECT_TRUE(Position::darkSquare(0, 0));
    EXPECT_FALSE(Position::darkSquare(7, 0));
    // An empty square counts as white, so code asking whose piece stands on a square must rule out
    // EMPTY first.
    EXPECT_TRUE(Piece::isWhite(Piece::EMPTY));
    EXPECT_TRUE(Piece::isWhite(Piece::WPAWN));
    EXPECT_FALSE(Piece::isWhite(Piece::BKING));

    // The code packs as (from * 64 + to) * 16 + promoteTo: (12 * 64 + 28) * 16 = 12736, and (52 *
    // 64 + 60) * 16 + 2 = 54210 for the queen.
    EXPECT_EQ(Move(12, 28, 0).hashCode(), 12736);
    EXPECT_EQ(Move(52, 60, Piece::WQUEEN).hashCode(), 54210);
    EXPECT_TRUE(Move(12, 28, 0, 5).equals(Move(12, 28, 0, -7)));
    EXPECT_FALSE(Move(52, 60, Piece::WQUEEN).equals(Move(52, 60, Piece::WKNIGHT)));

    // The fourth argument is the score, which equals ignores but SortByScore orders by, highest
    // first.
    MoveList list = {Move(0, 1, 0, 10), Move(0, 2, 0, -5), Move(0, 3, 0, 30)};
    std::stable_sort(list.begin(), list.end(), Move::SortByScore());
    EXPECT_EQ(list[0].score, 30);
    EXPECT_EQ(list[1].score, 10);
    EXPECT_EQ(list[2].score, -5);
}

TEST(PositionTest, EnPassantSquareOnlyWhenCapturable) {
    Position pos = TextIO::readFEN("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    UndoInfo ui;
    pos.makeMove(mv("e2", "e4"), ui);
    // Square 20 is e3 (4 + 2 * 8), the square passed over, set because the pawn on d4 can capture
    // there.
    EXPECT_EQ(pos.getEpSquare(), 20);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
    Position noPawn = TextIO::readFEN("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    noPawn.makeMove(mv("e2", "e4"), ui);
    EXPECT_EQ(noPawn.getEpSquare(), -1);
    // The two boards differ in d4 (square 27) and the en passant state. An empty square has a key
    // of its own, so both the pawn's and the EMPTY key must be cancelled. What is left is the en
    // passant part: index 0 for none, otherwise file + 1, here 5 for the e-file.
    EXPECT_EQ(pos.zobristHash() ^ noPawn.zobristHash() ^ Position::psHashKeys[Piece::BPAWN][27] ^
                  Position::psHashKeys[Piece::EMPTY][27],
              Position::epHashKeys[5] ^ Position::epHashKeys[0]);
}

// Every kind of move is undone exactly, key and clocks included.
TEST(PositionTest, MakeUnmakeRestoresEverything) {
    struct Case {
        const char* fen;
        Move move;
    };
    // Covers both castlings of both sides, rook takes rook where two rights go at once, en
    // passant, promotions with and without capture, and a plain knight move.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", mv("e1", "g1")},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", mv("e1", "c1")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", mv("e8", "g8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", mv("e8", "c8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", mv("a1", "a8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", mv("h8", "h1")},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", mv("e5", "d6")},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2", mv("e4", "d3")},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7", "e8", Piece::WQUEEN)},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7", "d8", Piece::WKNIGHT)},
        {"4k3/8/8/8/8/8/4p3/3RK3 b - - 0 1", mv("e2", "d1", Piece::BROOK)},
        {"4k3/8/8/8/8/8/4p3/4K2R b - - 0 1", mv("e2", "e1", Piece::BBISHOP)},
        {TextIO::startPosFEN, mv("g1", "f3")},
    };
    for (const Case& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const Position before(pos);
        UndoInfo ui;
        pos.makeMove(c.move, ui);
        // Checked between make and unmake, since a wrong incremental update that unmake reverses
        // would be invisible afterwards.
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash()) << c.fen;
        pos.unMakeMove(c.move, ui);
        EXPECT_TRUE(pos.equals(before)) << c.fen;
        // The king squares are held beside the board, so they are compared on their own as well.
        EXPECT_EQ(pos.wKingSq, before.wKingSq) << c.fen;
        EXPECT_EQ(pos.bKingSq, before.bKingSq) << c.fen;
    }
}

TEST(PositionTest, CastlingRightsAndCounters) {
    Position pos = TextIO::readFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    UndoInfo ui;
    pos.makeMove(mv("e1", "g1"), ui);
    EXPECT_EQ(pos.getPiece(TextIO::getSquare("f1")), Piece::WROOK);
    EXPECT_EQ(pos.getPiece(TextIO::getSquare("h1")), Piece::EMPTY);
    // White's rights are bits 1 (a1) and 2 (h1), Black's 4 (a8) and 8 (h8); castling clears both
    // of White's, 15 - 3 = 12.
    EXPECT_EQ(pos.getCastleMask(), 12);
    EXPECT_EQ(pos.fullMoveCounter, 1);
    pos.unMakeMove(mv("e1", "g1"), ui);
    EXPECT_EQ(pos.getPiece(TextIO::getSquare("h1")), Piece::WROOK);
    EXPECT_EQ(pos.getCastleMask(), 15);

    Position a1 = pos;
    a1.makeMove(mv("a1", "a2"), ui);
    EXPECT_EQ(a1.getCastleMask(), 15 & ~1);
    Position h8 = pos;
    h8.makeMove(mv("h1", "h8"), ui);
    // The h1 rook leaves its corner and captures the one on h8, so one move costs each side a
    // right: 15 - 2 - 8 = 5.
    EXPECT_EQ(h8.getCastleMask(), 15 & ~2 & ~8);
    Position king = pos;
    king.makeMove(mv("e1", "e2"), ui);
    EXPECT_EQ(king.getCastleMask(), 12);
    // The full move counter goes up after Black's move, not White's, hence 2 here and 1 after
    // castling above.
    king.makeMove(mv("e8", "e7"), ui);
    EXPECT_EQ(king.fullMoveCounter, 2);
}

// The history key equals the plain key up to a half-move clock of 79. From 80 on a key for the
// clock is mixed in, and clocks beyond 100 share entry 100, so 150 does not index further.
// drawRuleEquals leaves the clock out of the comparison, while equals includes it.
TEST(PositionTest, HistoryHashAndDrawRuleEquality) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    pos.halfMoveClock = 79;
    EXPECT_EQ(pos.historyHash(), pos.zobristHash());
    pos.halfMoveClock = 80;
    EXPECT_EQ(pos.historyHash(), pos.zobristHash() ^ Position::moveCntKeys[80]);
    pos.halfMoveClock = 150;
    EXPECT_EQ(pos.historyHash(), pos.zobristHash() ^ Position::moveCntKeys[100]);

    Position other = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_TRUE(pos.drawRuleEquals(other));
    EXPECT_FALSE(pos.equals(other));
}
