// The search's exchange evaluation against a plain reference that plays the captures out on
// the board, on the public suites' positions, random continuations and boards no game reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chess/board/BitBoard.h"
#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Search.h"
#include "chess/engine/TranspositionTable.h"
#include "tests/support/SearchTestAccess.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

// The exchange evaluation as first written: the move played on the board, each ray walked
// square by square, the knights counted once and the cheapest attacker looked up again after
// every capture. The search's version must give the same value for every move.
int referenceNextAttacker(const Position& pos, int square, int dir, int dist) {
    const int x = Position::getX(square), y = Position::getY(square);
    for (int d = dist + 1;; d++) {
        const int nx = x + d * BitBoard::dirDx[dir], ny = y + d * BitBoard::dirDy[dir];
        if (nx < 0 || nx > 7 || ny < 0 || ny > 7)
            return -1;
        const int p = pos.getPiece(Position::getSquare(nx, ny));
        if (d == 1) {
            if (p == Piece::WKING || p == Piece::BKING)
                return 1;
            if (p == Piece::WPAWN && BitBoard::dirDy[dir] == -1 && BitBoard::dirDx[dir] != 0)
                return 1;
            if (p == Piece::BPAWN && BitBoard::dirDy[dir] == 1 && BitBoard::dirDx[dir] != 0)
                return 1;
        }
        if (p == Piece::WQUEEN || p == Piece::BQUEEN)
            return d;
        if ((dir & 1) != 0 && (p == Piece::WBISHOP || p == Piece::BBISHOP))
            return d;
        if ((dir & 1) == 0 && (p == Piece::WROOK || p == Piece::BROOK))
            return d;
        if (p != Piece::EMPTY)
            return -1;
    }
}

int referenceSee(Position& pos, const Move& m) {
    const int sq = m.to;
    int captures[64];
    captures[0] = SearchTestAccess::seePieceValue(pos.getPiece(sq));
    if (sq == pos.epSquare)
        captures[0] = Evaluate::pieceValue[Piece::WPAWN];
    int n = 0;
    if (captures[0] != 9900) {
        UndoInfo ui;
        pos.makeMove(m, ui);
        bool white = pos.whiteMove;
        int onSq = SearchTestAccess::seePieceValue(pos.getPiece(sq));
        int dirIdx[8];
        for (int d = 0; d < 8; d++)
            dirIdx[d] = referenceNextAttacker(pos, sq, d, 0);
        int wN = 0, bN = 0;
        for (int k = 0; k < 8; k++) {
            const int x = Position::getX(sq) + MoveGen::knightDx[k], y = Position::getY(sq) + MoveGen::knightDy[k];
            if (x < 0 || x > 7 || y < 0 || y > 7)
                continue;
            const int p = pos.getPiece(Position::getSquare(x, y));
            wN += p == Piece::WKNIGHT;
            bN += p == Piece::BKNIGHT;
        }
        n = 1;
        while (true) {
            int bestVal = INT_MAX, bestDir = -1;
            for (int d = 0; d < 8; d++) {
                if (dirIdx[d] <= 0)
                    continue;
                const int p = pos.getPiece(Position::getSquare(Position::getX(sq) + dirIdx[d] * BitBoard::dirDx[d],
                                                               Position::getY(sq) + dirIdx[d] * BitBoard::dirDy[d]));
                if (Piece::isWhite(p) == white && SearchTestAccess::seePieceValue(p) < bestVal) {
                    bestVal = SearchTestAccess::seePieceValue(p);
                    bestDir = d;
                }
            }
            if ((white ? wN : bN) > 0 && Evaluate::pieceValue[Piece::WKNIGHT] < bestVal) {
                bestVal = Evaluate::pieceValue[Piece::WKNIGHT];
                bestDir = 8;
            } else if (bestDir == -1) {
                break;
            }
            captures[n++] = onSq;
            if (onSq == 9900)
                break;
            if (bestDir == 8)
                (white ? wN : bN)--;
            else
                dirIdx[bestDir] = referenceNextAttacker(pos, sq, bestDir, dirIdx[bestDir]);
            onSq = bestVal;
            white = !white;
        }
        pos.unMakeMove(m, ui);
    }
    int s = 0;
    for (int k = n - 1; k >= 1; k--)
        s = std::max(0, captures[k] - s);
    return captures[0] - s;
}

// Runs the search's exchange evaluation and the reference on each move; counts the moves.
struct SeeComparer {
    TranspositionTable tt{12};
    std::vector<std::int64_t> history;
    int moves = 0;

    void compare(const Position& pos, const MoveList& list) {
        Search sc(pos, history, tt);
        Position ref(pos);
        for (const Move& m : list) {
            const int expected = referenceSee(ref, m);
            ASSERT_EQ(expected, sc.SEE(m)) << TextIO::toFEN(pos) << " " << support::coord(m);
            ASSERT_TRUE(SearchTestAccess::pos(sc).equals(pos)) << TextIO::toFEN(pos) << " " << support::coord(m);
            moves++;
        }
    }
};

}  // namespace

// Every pseudo-legal move of the test suites' positions and of positions a few random plies on.
TEST(SeeReferenceTest, suitePositionsAndRandomContinuations) {
    SeeComparer cmp;
    MoveGen gen;
    std::mt19937 rng(20240611);
    int positions = 0;
    auto check = [&](const Position& pos) {
        const MoveList copy = support::pseudoLegalMoves(gen, pos);
        cmp.compare(pos, copy);
        positions++;
        return copy;
    };
    for (const Position& start : support::suitePositions()) {
        check(start);
        for (int walk = 0; walk < 4; walk++)
            check(support::randomWalk(start, 8, rng, check));
    }
    EXPECT_GT(positions, 10000);
    EXPECT_GT(cmp.moves, 300000);
}

// Boards no game reaches: queens everywhere, pieces stacked on lines, kings next to the
// square, en passant, and random boards with pawns on the edge ranks and several kings, where
// every piece of the side to move is tried on every square.
TEST(SeeReferenceTest, oddBoards) {
    SeeComparer cmp;
    MoveGen gen;
    const char* fens[] = {
        "1q1q1q1k/q1q1q1q1/1Q1Q1Q2/Q1Q1Q1Q1/8/8/8/K7 w - - 0 1",
        "3q4/3r4/3R4/3Q3b/3p2B1/1B3n2/q1N1P3/3R1K1k w - - 0 1",
        "7k/2b3q1/3B1Q2/1r1pPK1N/3R4/2Q1B3/1b5q/6r1 w - d6 0 1",
        "8/4k3/8/2KpP3/4n3/4N3/8/8 w - d6 0 1",
        "8/8/8/3k4/2pPp3/4K3/8/8 b - d3 0 1",
        "r3k2r/1b4b1/8/8/8/8/1B4B1/R3K2R w KQkq - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K2R b K - 0 1",
        "1n1qkb2/P1P5/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        Position pos;
        try {
            pos = TextIO::readFEN(fen);
        } catch (const ChessParseError& e) {
            ADD_FAILURE() << fen << " " << e.what();
            continue;
        }
        cmp.compare(pos, support::pseudoLegalMoves(gen, pos));
    }

    std::mt19937 rng(77);
    for (int board = 0; board < 400; board++) {
        Position pos;
        const int density = 8 + int(rng() % 40);
        for (int sq = 0; sq < 64; sq++)
            if (int(rng() % 64) < density)
                pos.setPiece(sq, 1 + int(rng() % 12));
        pos.setWhiteMove(rng() % 2 == 0);
        if (rng() % 3 == 0) {
            // As a double step leaves it: the pawn just beyond, the two squares it crossed empty.
            const int ep = Position::getSquare(int(rng() % 8), pos.whiteMove ? 5 : 2);
            const int step = pos.whiteMove ? -8 : 8;
            pos.setPiece(ep + step, pos.whiteMove ? Piece::BPAWN : Piece::WPAWN);
            pos.setPiece(ep, Piece::EMPTY);
            pos.setPiece(ep - step, Piece::EMPTY);
            pos.setEpSquare(ep);
        }
        if (rng() % 3 == 0)
            pos.setCastleMask(15);
        MoveList moves;
        for (int from = 0; from < 64; from++) {
            const int p = pos.getPiece(from);
            if (p == Piece::EMPTY || Piece::isWhite(p) != pos.whiteMove)
                continue;
            for (int to = 0; to < 64; to++) {
                // A castling move over occupied squares would not be taken back exactly.
                const bool castle = (p == Piece::WKING || p == Piece::BKING) && std::abs(to - from) == 2;
                if (to == from || castle)
                    continue;
                moves.emplace_back(from, to, Piece::EMPTY);
                if (p == Piece::WPAWN || p == Piece::BPAWN)
                    moves.emplace_back(from, to, pos.whiteMove ? Piece::WKNIGHT : Piece::BQUEEN);
            }
        }
        cmp.compare(pos, moves);
    }
    EXPECT_GT(cmp.moves, 200000);
}

// The table-driven line attacks agree with walking each ray to its first occupied square.
TEST(SeeReferenceTest, lineAttacksStopAtTheFirstPiece) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 2000; i++) {
        // Sparse and dense boards alike.
        std::uint64_t occ = rng();
        for (int k = i % 4; k > 0; k--)
            occ &= rng();
        for (int sq = 0; sq < 64; sq++) {
            std::uint64_t rook = 0, bishop = 0;
            for (int d = 0; d < 8; d++) {
                std::uint64_t& set = (d & 1) ? bishop : rook;
                int x = sq % 8 + BitBoard::dirDx[d], y = sq / 8 + BitBoard::dirDy[d];
                for (; x >= 0 && x < 8 && y >= 0 && y < 8; x += BitBoard::dirDx[d], y += BitBoard::dirDy[d]) {
                    set |= 1ULL << (x + 8 * y);
                    if ((occ >> (x + 8 * y)) & 1)
                        break;
                }
            }
            ASSERT_EQ(rook, BitBoard::rookAttacks(lineTables, sq, occ)) << sq << " " << occ;
            ASSERT_EQ(bishop, BitBoard::bishopAttacks(lineTables, sq, occ)) << sq << " " << occ;
        }
    }
}
