// The generator and the attack tests against a plain square-by-square reference, on the
// public suites' positions, random continuations of them and boards no game reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::coord;

namespace {

// The generator as it walked the board square by square, kept as the order's reference.
struct ReferenceGen {
    const Position& pos;
    bool capturesOnly;
    std::vector<Move> out{};
    bool kingTaken = false;

    bool own(int p) const { return p != Piece::EMPTY && Piece::isWhite(p) == pos.whiteMove; }
    int oppKing() const { return pos.whiteMove ? Piece::BKING : Piece::WKING; }

    // Returns true when the step or ray ended on the opponent's king.
    bool target(int from, int to) {
        const int p = pos.getPiece(to);
        if (own(p))
            return false;
        if (p == oppKing()) {
            // A king capture replaces everything gathered so far, and the true result makes run
            // stop, so the list ends up holding this one move.
            out.assign(1, Move(from, to, Piece::EMPTY));
            kingTaken = true;
            return true;
        }
        if (p != Piece::EMPTY || !capturesOnly)
            out.emplace_back(from, to, Piece::EMPTY);
        return false;
    }
    // File and rank are stepped apart so a ray cannot wrap round the edge: from h1 (square 7) a
    // step right gives x = 8 and ends the loop, where 7 + 1 would be a2.
    bool walk(int from, int dx, int dy, bool slider) {
        for (int x = from % 8 + dx, y = from / 8 + dy; x >= 0 && x < 8 && y >= 0 && y < 8; x += dx, y += dy) {
            const int to = x + 8 * y;
            if (target(from, to))
                return true;
            if (pos.getPiece(to) != Piece::EMPTY || !slider)
                return false;
        }
        return false;
    }
    // The rank reached settles the colour of the promotion pieces: a white pawn only moves up, so
    // it never lands on index 0, nor a black one on index 7. The order of the pieces is compared
    // too.
    void pawnTo(int from, int to) {
        const int y = to / 8;
        if (y == 7)
            for (int p : {Piece::WQUEEN, Piece::WKNIGHT, Piece::WROOK, Piece::WBISHOP})
                out.emplace_back(from, to, p);
        else if (y == 0)
            for (int p : {Piece::BQUEEN, Piece::BKNIGHT, Piece::BROOK, Piece::BBISHOP})
                out.emplace_back(from, to, p);
        else
            out.emplace_back(from, to, Piece::EMPTY);
    }
    bool pawn(int sq) {
        const bool w = pos.whiteMove;
        const int x = sq % 8, y = sq / 8, d = w ? 1 : -1, y1 = y + d;
        // Odd boards may hold a pawn on its last rank; it has no square ahead and gets no moves.
        if (y1 < 0 || y1 > 7)
            return false;
        const int push = x + 8 * y1;
        // With capturesOnly a push counts only if it promotes. The double step sits inside this
        // branch because it needs the first square empty too: from e2 (12) the push goes to 20 and
        // the double step to 28.
        if (pos.getPiece(push) == Piece::EMPTY && (!capturesOnly || y1 == 0 || y1 == 7)) {
            pawnTo(sq, push);
            if (y == (w ? 1 : 6) && pos.getPiece(push + 8 * d) == Piece::EMPTY)
                pawnTo(sq, push + 8 * d);
        }
        for (int dx : {-1, 1}) {
            if (x + dx < 0 || x + dx > 7)
                continue;
            const int to = x + dx + 8 * y1;
            const int v = pos.getPiece(to);
            if (v == oppKing()) {
                // Taking the king gives a move without promotion even on the last rank, unlike
                // other captures there, which go through pawnTo.
                out.assign(1, Move(sq, to, Piece::EMPTY));
                return kingTaken = true;
            }
            // En passant needs an empty target on the right rank for the side to move, and the
            // pawn to be taken still in place: for White from e5 to d6 (43), d5 (35) must hold a
            // black pawn. The captures-only list leaves it out.
            if (v != Piece::EMPTY && !own(v))
                pawnTo(sq, to);
            else if (v == Piece::EMPTY && !capturesOnly && to == pos.getEpSquare() && y1 == (w ? 5 : 2) &&
                     pos.getPiece(to - 8 * d) == (w ? Piece::BPAWN : Piece::WPAWN))
                pawnTo(sq, to);
        }
        return false;
    }
    bool castle(int sq);
    std::vector<Move> run() {
        static constexpr int dx[8] = {1, 0, -1, 0, 1, -1, -1, 1}, dy[8] = {0, 1, 0, -1, 1, 1, -1, -1};
        // Squares are visited file by file, a1 to a8 and then b1, and the order of the whole list
        // follows from this.
        for (int x = 0; x < 8; x++)
            for (int y = 0; y < 8; y++) {
                const int sq = x + 8 * y, p = pos.getPiece(sq);
                if (!own(p))
                    continue;
                const int kind = pos.whiteMove ? p : p - 6;
                const bool slider = kind == Piece::WQUEEN || kind == Piece::WROOK || kind == Piece::WBISHOP;
                // Directions 0 to 3 are straight and 4 to 7 diagonal: a rook uses the first four,
                // a bishop the last four, a queen all eight.
                const int d0 = kind == Piece::WBISHOP ? 4 : 0, d1 = kind == Piece::WROOK ? 4 : 8;
                if (slider || kind == Piece::WKING) {
                    // The king's steps go round counter-clockwise, the sliders' rays rooks' first.
                    static constexpr int kx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, ky[8] = {0, 1, 1, 1, 0, -1, -1, -1};
                    for (int d = slider ? d0 : 0; d < (slider ? d1 : 8); d++)
                        if (slider ? walk(sq, dx[d], dy[d], true) : walk(sq, kx[d], ky[d], false))
                            return out;
                    // Castling moves follow the king's steps in the list. The result is ignored
                    // because castle captures nothing and returns false on each path.
                    if (kind == Piece::WKING)
                        castle(sq);
                } else if (kind == Piece::WKNIGHT) {
                    for (int j = 0; j < 8; j++)
                        if (walk(sq, MoveGen::knightDx[j], MoveGen::knightDy[j], false))
                            return out;
                } else if (pawn(sq)) {
                    return out;
                }
            }
        return out;
    }
};

bool referenceAttacked(const Position& pos, int sq);

bool ReferenceGen::castle(int sq) {
    const bool w = pos.whiteMove;
    const int k0 = w ? 4 : 60, rook = w ? Piece::WROOK : Piece::BROOK;
    if (capturesOnly || sq != k0)
        return false;
    const int kBit = 1 << (w ? Position::H1_CASTLE : Position::H8_CASTLE);
    const int qBit = 1 << (w ? Position::A1_CASTLE : Position::A8_CASTLE);
    auto empty = [&](int s) { return pos.getPiece(s) == Piece::EMPTY; };
    // Only the king's own square and the one it crosses are tested for attack. The landing square
    // is not, since this list is pseudo-legal: with just g1 attacked, e1g1 is still listed.
    if ((pos.getCastleMask() & kBit) && empty(k0 + 1) && empty(k0 + 2) && pos.getPiece(k0 + 3) == rook &&
        !referenceAttacked(pos, k0) && !referenceAttacked(pos, k0 + 1))
        out.emplace_back(k0, k0 + 2, Piece::EMPTY);
    // On this side b1 must be empty for the rook to pass, yet an attack on b1 does not matter.
    if ((pos.getCastleMask() & qBit) && empty(k0 - 1) && empty(k0 - 2) && empty(k0 - 3) &&
        pos.getPiece(k0 - 4) == rook && !referenceAttacked(pos, k0) && !referenceAttacked(pos, k0 - 1))
        out.emplace_back(k0, k0 - 2, Piece::EMPTY);
    return false;
}

// Tells whether the side not to move attacks sq. It looks outward from sq, so an enemy piece met
// along one of its own lines or offsets is one that could reach sq.
bool referenceAttacked(const Position& pos, int sq) {
    const bool w = pos.whiteMove;
    const int x = sq % 8, y = sq / 8;
    auto firstOn = [&](int dx, int dy) {
        for (int nx = x + dx, ny = y + dy; nx >= 0 && nx < 8 && ny >= 0 && ny < 8; nx += dx, ny += dy)
            if (pos.getPiece(nx + 8 * ny) != Piece::EMPTY)
                return pos.getPiece(nx + 8 * ny);
        return int(Piece::EMPTY);
    };
    auto at = [&](int nx, int ny) { return nx >= 0 && nx < 8 && ny >= 0 && ny < 8 ? pos.getPiece(nx + 8 * ny) : -1; };
    const int queen = w ? Piece::BQUEEN : Piece::WQUEEN, rook = w ? Piece::BROOK : Piece::WROOK;
    const int bishop = w ? Piece::BBISHOP : Piece::WBISHOP, knight = w ? Piece::BKNIGHT : Piece::WKNIGHT;
    const int pawn = w ? Piece::BPAWN : Piece::WPAWN;
    for (int d = 0; d < 4; d++) {
        static constexpr int ox[4] = {1, 0, -1, 0}, oy[4] = {0, 1, 0, -1};
        int p = firstOn(ox[d], oy[d]);
        if (p == queen || p == rook)
            return true;
        // Turns each straight direction into a diagonal: (1, 0) gives (1, -1) and (0, 1) gives (1,
        // 1), so four rounds cover all eight lines.
        p = firstOn(ox[d] + oy[d], oy[d] - ox[d]);
        if (p == queen || p == bishop)
            return true;
    }
    for (int j = 0; j < 8; j++)
        if (at(x + MoveGen::knightDx[j], y + MoveGen::knightDy[j]) == knight)
            return true;
    // Pawns are sought on the rank they capture from: Black's stand one rank above their target,
    // so with White to move e1 is attacked from d2 and f2.
    const int py = w ? y + 1 : y - 1;
    if (at(x - 1, py) == pawn || at(x + 1, py) == pawn)
        return true;
    // Uses the recorded king square, not the board, so with several kings of a colour only one
    // counts; a negative value means there is none.
    const int k = pos.getKingSq(!w);
    return k >= 0 && std::abs(k % 8 - x) <= 1 && std::abs(k / 8 - y) <= 1;
}

std::string listText(const std::vector<Move>& moves) {
    std::string s;
    // A non-zero score is made visible, so a move that leaves the generator with one shows up as a
    // difference.
    for (const Move& m : moves)
        s += coord(m) + (m.score != 0 ? "(scored) " : " ");
    return s;
}

struct GenComparer {
    MoveGen gen;
    int positions = 0, kingCaptures = 0, castles = 0, enPassants = 0, promotions = 0;

    // Compares both lists and every attack answer; returns the full list.
    std::vector<Move> compare(Position& pos) {
        positions++;
        std::vector<Move> all;
        for (bool caps : {false, true}) {
            MoveList& list = caps ? gen.pseudoLegalCaptures(pos) : gen.pseudoLegalMoves(pos);
            const std::vector<Move> got(list.begin(), list.end());
            // The list belongs to gen and may be handed out again after this, hence the copy taken
            // first.
            gen.returnMoveList(list);
            ReferenceGen ref{pos, caps};
            const std::vector<Move> expected = ref.run();
            EXPECT_EQ(listText(got), listText(expected)) << TextIO::toFEN(pos) << (caps ? " captures" : "");
            if (!caps) {
                all = expected;
                kingCaptures += ref.kingTaken;
                for (const Move& m : expected) {
                    const int p = pos.getPiece(m.from);
                    castles += (p == Piece::WKING || p == Piece::BKING) && std::abs(m.to - m.from) == 2;
                    enPassants += (p == Piece::WPAWN || p == Piece::BPAWN) && m.to == pos.getEpSquare();
                    promotions += m.promoteTo != Piece::EMPTY;
                }
            }
        }
        for (int sq = 0; sq < 64; sq++)
            if (MoveGen::sqAttacked(pos, sq) != referenceAttacked(pos, sq))
                ADD_FAILURE() << TextIO::toFEN(pos) << " attacked " << TextIO::squareToString(sq);
        const int k = pos.getKingSq(pos.whiteMove);
        EXPECT_EQ(MoveGen::inCheck(pos), k >= 0 && referenceAttacked(pos, k)) << TextIO::toFEN(pos);
        // referenceAttacked looks for attackers from the side not to move, so the side is switched
        // to ask about the opponent's king, and switched back before canTakeKing sees the
        // position.
        pos.setWhiteMove(!pos.whiteMove);
        const int k2 = pos.getKingSq(pos.whiteMove);
        const bool canTake = k2 >= 0 && referenceAttacked(pos, k2);
        pos.setWhiteMove(!pos.whiteMove);
        EXPECT_EQ(MoveGen::canTakeKing(pos), canTake) << TextIO::toFEN(pos);
        return all;
    }
};

}  // namespace

// The test suites' positions and random continuations of them, king captures included.
TEST(MoveGenReferenceTest, SuitePositionsAndRandomContinuations) {
    GenComparer cmp;
    std::mt19937 rng(4711);
    for (const Position& start : support::suitePositions())
        for (int walk = 0; walk < 6; walk++)
            support::randomWalk(start, 12, rng, [&](Position& pos) { return cmp.compare(pos); });
    // These floors make the test fail if the walks stop reaching the special moves, when equal
    // lists would prove little.
    EXPECT_GT(cmp.positions, 20000);
    EXPECT_GT(cmp.kingCaptures, 500);
    EXPECT_GT(cmp.castles, 500);
    EXPECT_GT(cmp.enPassants, 40);
    EXPECT_GT(cmp.promotions, 500);
}

// Boards no game reaches: many queens, pawns on the edge ranks, several kings, en passant squares
// with and without the pawn that made them, castling rights with anything in the way.
TEST(MoveGenReferenceTest, OddBoards) {
    GenComparer cmp;
    const char* fens[] = {
        "1q1q1q1k/q1q1q1q1/1Q1Q1Q2/Q1Q1Q1Q1/8/8/8/K7 w - - 0 1",
        "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
        "r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3 0 1",
        "rn2k1nr/8/8/8/8/8/8/R1B1KB1R w KQkq - 0 1",
        "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQkQQQQ/8/8/8/K7 b - - 0 1",
        "nnnnnnnn/nnnnnnnn/8/8/7K/8/NNNNNNNN/NNNNkNNN b - - 0 1",
    };
    for (const char* fen : fens) {
        Position pos = TextIO::readFEN(fen);
        cmp.compare(pos);
    }
    // A fixed seed gives the engine the same number sequence on each run, which the floors below
    // rely on.
    std::mt19937 rng(99);
    for (int board = 0; board < 3000; board++) {
        Position pos = support::oddBoard(rng);
        cmp.compare(pos);
    }
    EXPECT_GT(cmp.kingCaptures, 1000);
    EXPECT_GT(cmp.castles, 100);
    EXPECT_GT(cmp.enPassants, 100);
}
