#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::coord;
using support::legalMoves;

namespace {

std::string joined(const MoveList& moves) {
    std::string s;
    for (const Move& m : moves) {
        if (!s.empty())
            s += ' ';
        s += coord(m);
    }
    return s;
}

MoveList pseudo(const std::string& fen) {
    MoveGen gen;
    return support::pseudoLegalMoves(gen, TextIO::readFEN(fen));
}

bool has(const MoveList& moves, const std::string& text) {
    return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return coord(m) == text; });
}

// The check squares as first written: each of the eight lines walked from the king to its first
// piece, and behind an own first piece to the next.
MoveGen::CheckSquares plainCheckSquares(const Position& pos) {
    MoveGen::CheckSquares cs{};
    cs.filled = true;
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(!wtm);
    if (kSq < 0)
        return cs;
    const int first = wtm ? Piece::WKING : Piece::BKING;
    const int king = first, queen = first + 1, rook = first + 2, bishop = first + 3, knight = first + 4,
              pawn = first + 5;
    const std::uint64_t occ = pos.occupied(), own = pos.colourBB[wtm ? 0 : 1];
    std::uint64_t lines[2] = {0, 0};
    for (int d = 0; d < 8; d++) {
        const int b = BitBoard::firstBlocker(bitTables, d, kSq, occ);
        lines[d & 1] |= bitTables.rays[d][kSq] & ~(b >= 0 ? bitTables.rays[d][b] : 0);
        if (b < 0 || !(own >> b & 1))
            continue;
        const int behind = BitBoard::firstBlocker(bitTables, d, b, occ);
        if (behind >= 0 && (pos.getPiece(behind) == queen || pos.getPiece(behind) == ((d & 1) ? bishop : rook)))
            cs.slowFrom |= 1ULL << b;
    }
    const bool rights = wtm ? pos.a1Castle() || pos.h1Castle() : pos.a8Castle() || pos.h8Castle();
    if (rights && pos.getPiece(wtm ? 4 : 60) == king)
        cs.slowFrom |= 1ULL << (wtm ? 4 : 60);
    for (int sq = 0; sq < 64; sq++) {
        if (pos.getPiece(sq) != pawn)
            continue;
        const int ep = pos.epSquare;
        if (Position::getY(sq) == (wtm ? 6 : 1) || (ep >= 0 && std::abs(Position::getX(sq) - Position::getX(ep)) <= 1))
            cs.slowFrom |= 1ULL << sq;
    }
    cs.direct[king] = bitTables.kingZone[kSq];
    cs.direct[rook] = lines[0];
    cs.direct[bishop] = lines[1];
    cs.direct[queen] = lines[0] | lines[1];
    cs.direct[knight] = bitTables.knightAttacks[kSq];
    cs.direct[pawn] = bitTables.pawnAttackers[wtm ? 0 : 1][kSq];
    return cs;
}

}  // namespace

TEST(MoveGenTest, InitialPositionOrder) {
    EXPECT_EQ(joined(legalMoves(TextIO::startPosFEN)),
              "a2a3 a2a4 b1c3 b1a3 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g1h3 g1f3 g2g3 g2g4 h2h3 h2h4");
}

TEST(MoveGenTest, KingCaptureReturnsOnlyThatMove) {
    // Both the knight on d6 and the rook on e1 attack the king; squares are scanned file by file,
    // so the knight comes first and the pawn's moves on b2 are dropped.
    Position pos;
    pos.setPiece(TextIO::getSquare("e8"), Piece::BKING);
    pos.setPiece(TextIO::getSquare("a1"), Piece::WKING);
    pos.setPiece(TextIO::getSquare("d6"), Piece::WKNIGHT);
    pos.setPiece(TextIO::getSquare("e1"), Piece::WROOK);
    pos.setPiece(TextIO::getSquare("b2"), Piece::WPAWN);
    MoveGen gen;
    const MoveList& moves = gen.pseudoLegalMoves(pos);
    EXPECT_EQ(joined(moves), "d6e8");
}

TEST(MoveGenTest, PromotionOrder) {
    const MoveList moves = legalMoves("3rk3/4P3/8/8/8/8/8/K7 w - - 0 1");
    std::string promos;
    for (const Move& m : moves)
        if (m.promoteTo != Piece::EMPTY)
            promos += coord(m) + " ";
    EXPECT_EQ(promos, "e7d8Q e7d8N e7d8R e7d8B ");  // the king blocks e8
    const MoveList black = legalMoves("4k3/8/8/8/8/8/1p6/4K3 b - - 0 1");
    EXPECT_EQ(coord(black[0]).substr(0, 4), "b2b1");
    EXPECT_EQ(black[0].promoteTo, Piece::BQUEEN);
    EXPECT_EQ(black[1].promoteTo, Piece::BKNIGHT);
    EXPECT_EQ(black[2].promoteTo, Piece::BROOK);
    EXPECT_EQ(black[3].promoteTo, Piece::BBISHOP);
}

TEST(MoveGenTest, CastlingConditions) {
    struct Case {
        const char* fen;
        const char* move;
        bool pseudoLegal;
        bool legal;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true, true},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", false, false},    // no right
        {"4k3/8/8/8/8/8/8/4KN1R w K - 0 1", "e1g1", false, false},   // f1 occupied
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", false, false},  // f1 attacked
        {"4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", "e1g1", true, false},   // only g1 attacked
        {"4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1", "e1c1", true, true},    // b1 attacked does not matter
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false, false},   // b1 occupied
        {"4k3/8/8/8/8/8/3r4/R3K3 w Q - 0 1", "e1c1", false, false},  // d1 attacked
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", true, true},
        {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", "e8g8", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has(pseudo(c.fen), c.move), c.pseudoLegal) << c.fen;
        EXPECT_EQ(has(legalMoves(c.fen), c.move), c.legal) << c.fen;
    }
}

// A FEN refuses such rights, but a board set up square by square may hold them.
TEST(MoveGenTest, CastlingNeedsKingAndRookAtHome) {
    for (const char* fen : {"4k3/8/8/8/8/8/8/4K2B w - - 0 1", "4k3/8/8/8/8/8/8/5K1R w - - 0 1"}) {
        Position pos = TextIO::readFEN(fen);
        pos.setCastleMask(1 << Position::H1_CASTLE);
        MoveGen gen;
        const MoveList moves = support::pseudoLegalMoves(gen, pos);
        EXPECT_FALSE(std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return pos.castleOf(m) >= 0; }))
            << fen;
        EXPECT_FALSE(has(moves, "e1g1")) << fen;
    }
}

TEST(MoveGenTest, EnPassant) {
    const MoveList withEp = legalMoves("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_TRUE(has(withEp, "c5d6"));
    EXPECT_TRUE(has(withEp, "e5d6"));
    EXPECT_FALSE(has(legalMoves("4k3/8/8/2PpP3/8/8/8/4K3 w - - 0 1"), "c5d6"));
}

TEST(MoveGenTest, NoKingMeansNoCheckAndAllMovesLegal) {
    Position pos;
    pos.setPiece(TextIO::getSquare("e4"), Piece::WQUEEN);
    pos.setPiece(TextIO::getSquare("e8"), Piece::BROOK);
    EXPECT_FALSE(MoveGen::inCheck(pos));
    MoveGen gen;
    MoveList& moves = gen.pseudoLegalMoves(pos);
    EXPECT_EQ(MoveGen::removeIllegal(pos, moves).size(), moves.size());
    gen.returnMoveList(moves);
    EXPECT_EQ(gen.listsInCache(), 1);
}

TEST(MoveGenTest, LegalMovesLeaveThePositionAndGiveTheListBack) {
    // In check, with a pinned piece: most pseudo-legal moves go.
    Position pos = TextIO::readFEN("4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1");
    const Position before = pos;
    const MoveList expected = MoveGen::removeIllegal(pos, pseudo("4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1"));
    MoveGen gen;
    const MoveList moves = gen.legalMoves(pos);
    EXPECT_EQ(pos, before);
    ASSERT_EQ(moves.size(), expected.size());
    for (std::size_t i = 0; i < moves.size(); i++)
        EXPECT_TRUE(moves[i].equals(expected[i]));
    EXPECT_FALSE(has(moves, "d2b3"));
    EXPECT_TRUE(has(moves, "e1e2"));
    EXPECT_EQ(gen.listsInCache(), 1);
}

TEST(MoveGenTest, AttacksAndChecks) {
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");
    EXPECT_TRUE(MoveGen::inCheck(pos));
    EXPECT_TRUE(MoveGen::sqAttacked(pos, TextIO::getSquare("c1")));
    EXPECT_FALSE(MoveGen::sqAttacked(pos, TextIO::getSquare("d1")));
    const std::int64_t key = pos.zobristHash();
    EXPECT_FALSE(MoveGen::canTakeKing(pos));
    EXPECT_EQ(pos.zobristHash(), key);
}

TEST(MoveGenTest, PooledListsAreReused) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    MoveGen gen;
    MoveList* first = &gen.pseudoLegalMoves(pos);
    gen.returnMoveList(*first);
    MoveList* second = &gen.pseudoLegalMoves(pos);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->size(), 20u);
}

// The check tests without a move played agree with playing the move, over every move of
// the perft positions and their replies, and of king positions where a king's own move checks;
// the check squares answer captures and evasions too.
TEST(MoveGenTest, GivesCheckAgreesWithMakingTheMove) {
    MoveGen gen;
    int checks = 0, moves = 0, captures = 0, kingChecks = 0;
    auto verify = [&](Position& pos) {
        const MoveList copy = support::pseudoLegalMoves(gen, pos);
        MoveGen::CheckSquares cs;
        MoveGen::fillCheckSquares(pos, cs);
        for (const Move& m : copy) {
            if (pos.getPiece(m.to) == (pos.whiteMove ? Piece::BKING : Piece::WKING))
                continue;
            UndoInfo ui;
            pos.makeMove(m, ui);
            const bool expected = MoveGen::inCheck(pos);
            pos.unMakeMove(m, ui);
            EXPECT_EQ(MoveGen::givesCheck(pos, m), expected) << TextIO::toFEN(pos) << " " << coord(m);
            if (!MoveGen::canTakeKing(pos)) {
                EXPECT_EQ(MoveGen::givesCheck(pos, m, true), expected) << TextIO::toFEN(pos) << " " << coord(m);
                EXPECT_EQ(MoveGen::givesCheck(pos, cs, m), expected) << TextIO::toFEN(pos) << " " << coord(m);
                captures += pos.getPiece(m.to) != Piece::EMPTY;
            }
            checks += expected;
            kingChecks += expected && (pos.getPiece(m.from) == Piece::WKING || pos.getPiece(m.from) == Piece::BKING);
            moves++;
        }
        return copy;
    };
    std::vector<Position> positions = support::suitePositions({"perftsuite.epd"});
    for (const char* fen : {
             "8/8/8/3k4/8/3K4/8/8 w - - 0 1",      // steps next to the other king
             "8/8/8/8/R2K3k/8/8/8 w - - 0 1",      // steps off the rook's line, or along it
             "7k/8/8/8/3K4/8/1B6/8 w - - 0 1",     // the same on a diagonal
             "5k2/8/8/8/8/8/8/4K2R w K - 0 1",     // castles into a rook check
             "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",     // the same on the queen's side
             "r3k3/8/8/8/8/8/8/3K4 b q - 0 1",     // and for Black
             "8/8/8/8/8/3k4/8/R3K2R w KQ - 0 1",   // may castle, checks by a step instead
             "4k3/8/8/8/8/8/8/R3K2R w - - 0 1",    // at home without rights
             "8/8/8/RPp4k/3N4/8/8/K7 w - c6 0 1",  // en passant opens the rank; a knight may land there
             "k7/8/8/8/K3pP1q/8/8/8 b - f3 0 1",   // the same for Black
             "3k4/1P6/8/8/8/8/6p1/K7 w - - 0 1",   // promotions that check and ones that do not
         })
        positions.push_back(TextIO::readFEN(fen));
    for (Position pos : positions) {
        for (const Move& m : verify(pos)) {
            UndoInfo ui;
            pos.makeMove(m, ui);
            verify(pos);
            pos.unMakeMove(m, ui);
        }
    }
    EXPECT_GT(checks, 1000);
    EXPECT_GT(moves, 20000);
    EXPECT_GT(captures, 1000);
    EXPECT_GT(kingChecks, 50);
}

// After a null move the side to move sees its own double step's square; it cannot capture there.
TEST(MoveGenTest, NoEnPassantOntoOwnDoubleStep) {
    Position pos = TextIO::readFEN("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    UndoInfo ui;
    pos.makeMove(Move(TextIO::getSquare("d7"), TextIO::getSquare("d5"), Piece::EMPTY), ui);
    ASSERT_EQ(pos.epSquare, TextIO::getSquare("d6"));
    pos.setWhiteMove(false);
    pos.setPiece(TextIO::getSquare("c7"), Piece::BPAWN);
    EXPECT_FALSE(has(pseudo(TextIO::toFEN(pos)), "c7d6"));
    MoveGen gen;
    const MoveList& moves = gen.pseudoLegalMoves(pos);
    EXPECT_FALSE(has(moves, "c7d6"));
}

// The captures-only generator yields exactly the captures and promotions of the full list, in
// its order, and the same single king capture when one exists.
TEST(MoveGenTest, CapturesAreTheFullListFiltered) {
    MoveGen gen;
    int positions = 0;
    auto compare = [&](const Position& pos) {
        MoveList& all = gen.pseudoLegalMoves(pos);
        MoveList expected;
        for (const Move& m : all)
            if (pos.getPiece(m.to) != Piece::EMPTY || m.promoteTo != Piece::EMPTY)
                expected.push_back(m);
        MoveList full = all;
        gen.returnMoveList(all);
        MoveList& caps = gen.pseudoLegalCaptures(pos);
        EXPECT_EQ(joined(caps), joined(expected)) << TextIO::toFEN(pos);
        gen.returnMoveList(caps);
        positions++;
        return full;
    };
    for (Position pos : support::suitePositions({"perftsuite.epd"})) {
        for (const Move& m : compare(pos)) {
            UndoInfo ui;
            pos.makeMove(m, ui);  // pseudo-legal replies include positions with a king to capture
            compare(pos);
            pos.unMakeMove(m, ui);
        }
    }
    EXPECT_GT(positions, 1500);
}

// A whole set in column-major order is its squares moved one by one: every single square, the
// full board and random sets.
TEST(MoveGenTest, TransposedSetMovesEachSquare) {
    auto plain = [](std::uint64_t x) {
        std::uint64_t t = 0;
        for (int sq = 0; sq < 64; sq++)
            if (x >> sq & 1)
                t |= 1ULL << BitBoard::transpose(sq);
        return t;
    };
    std::vector<std::uint64_t> sets = {0, ~0ULL, BitBoard::fileAMask, 0xFFULL << 48};
    for (int sq = 0; sq < 64; sq++)
        sets.push_back(1ULL << sq);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; i++)
        sets.push_back(rng() & rng());
    for (std::uint64_t x : sets)
        EXPECT_EQ(BitBoard::transposeSet(x), plain(x)) << std::hex << x;
}

// The check squares agree set for set with the plain line walk, over the suites' positions and
// random continuations of them.
TEST(MoveGenTest, CheckSquaresMatchPlainLineWalk) {
    MoveGen gen;
    std::mt19937 rng(11);
    int positions = 0, discoveries = 0;
    auto compare = [&](Position& pos) {
        MoveGen::CheckSquares got;
        MoveGen::fillCheckSquares(pos, got);
        const MoveGen::CheckSquares expected = plainCheckSquares(pos);
        const std::string fen = TextIO::toFEN(pos);
        for (int p = 0; p < Piece::nPieceTypes; p++)
            EXPECT_EQ(got.direct[p], expected.direct[p]) << fen << " piece " << p;
        EXPECT_EQ(got.slowFrom, expected.slowFrom) << fen;
        EXPECT_TRUE(got.filled);
        positions++;
        const std::uint64_t pawnsAndKings = pos.pieceBB[Piece::WPAWN] | pos.pieceBB[Piece::BPAWN] |
                                            pos.pieceBB[Piece::WKING] | pos.pieceBB[Piece::BKING];
        discoveries += (expected.slowFrom & ~pawnsAndKings) != 0;
        return support::pseudoLegalMoves(gen, pos);
    };
    for (const Position& start : support::suitePositions())
        for (int walk = 0; walk < 6; walk++)
            support::randomWalk(start, 12, rng, compare);
    EXPECT_GT(positions, 20000);
    EXPECT_GT(discoveries, 150);
}
