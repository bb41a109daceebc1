// The evaluation against a plain square-by-square reference, on the suites' positions and on
// odd boards reached from them: random moves mixed with pieces taken off or dropped anywhere
// (pawns on the edge ranks, extra queens), castling rights without their pieces, either side to
// move. The fast code must agree with the reference term by term, pawn arrays included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Evaluate.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

namespace reference {

// These values must match Evaluate::pieceValue. The pawn sums are built from pV but the totals
// from that table, so a mismatch would leave pawn value inside wNP and bNP.
constexpr int qV = 1200, rV = 600, bV = 400, nV = 400, pV = 100;

// Linear between (x1, y1) and (x2, y2), flat outside. The product comes before the division, which
// truncates toward zero: x halfway from 0 to 3200 with y from 24 to 10 gives 24 + 1600 * -14 /
// 3200 = 17. Callers must keep x1 below x2, since equal ends would divide by zero.
int interpolate(int x, int x1, int y1, int x2, int y2) {
    if (x < x1)
        return y1;
    if (x > x2)
        return y2;
    return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

// There is no bounds check, so callers clip files and ranks to 0..7 themselves.
int at(const Position& pos, int x, int y) {
    return pos.squares[x + 8 * y];
}

// Counts only empty squares before the first piece of either colour, so a capture adds nothing.
// The starting square is stepped off before the first test and its content does not matter.
int dirMobility(const Position& pos, int x, int y, int dx, int dy) {
    int n = 0;
    for (x += dx, y += dy; x >= 0 && x < 8 && y >= 0 && y < 8 && at(pos, x, y) == Piece::EMPTY; x += dx, y += dy)
        n++;
    return n;
}

int rookMobility(const Position& pos, int x, int y) {
    return dirMobility(pos, x, y, 0, -1) + dirMobility(pos, x, y, 0, 1) + dirMobility(pos, x, y, -1, 0) +
           dirMobility(pos, x, y, 1, 0);
}

int bishopMobility(const Position& pos, int x, int y) {
    return dirMobility(pos, x, y, -1, -1) + dirMobility(pos, x, y, -1, 1) + dirMobility(pos, x, y, 1, -1) +
           dirMobility(pos, x, y, 1, 1);
}

// The first bishop of either colour, scanning from a1, decides, and a board without bishops
// answers false. A square is dark when file and rank have the same parity, as a1 (0, 0) and c1 (2,
// 0) do.
bool bishopOnDark(const Position& pos) {
    for (int sq = 0; sq < 64; sq++)
        if (pos.squares[sq] == Piece::WBISHOP || pos.squares[sq] == Piece::BBISHOP)
            return ((sq & 7) & 1) == ((sq >> 3) & 1);
    return false;
}

// The evaluation written straight from its rules, one square at a time.
struct Eval {
    // Index 0 is White and 1 is Black. Both arrays are filled by pieceSquareEval and read by the
    // pawn, rook and king terms, which therefore have to run after it.
    int nPawns[2][8] = {};
    // Rank of the rearmost pawn on the file: the lowest for White, the highest for Black.
    int firstPawn[2][8] = {};
    // The totals include pawns; the pawn sums are values rather than counts, so three pawns are
    // 300.
    int wMtrl = 0, bMtrl = 0, wMtrlPawns = 0, bMtrlPawns = 0;

    int wNP() const { return wMtrl - wMtrlPawns; }
    int bNP() const { return bMtrl - bMtrlPawns; }

    void computeMaterial(const Position& pos) {
        wMtrl = bMtrl = wMtrlPawns = bMtrlPawns = 0;
        for (int sq = 0; sq < 64; sq++) {
            const int p = pos.squares[sq];
            if (p == Piece::EMPTY)
                continue;
            if (Piece::isWhite(p)) {
                // The values come from the tested class's own table, so this checks the summing
                // and not the table itself.
                wMtrl += Evaluate::pieceValue[p];
                if (p == Piece::WPAWN)
                    wMtrlPawns += pV;
            } else {
                bMtrl += Evaluate::pieceValue[p];
                if (p == Piece::BPAWN)
                    bMtrlPawns += pV;
            }
        }
    }

    // Needs the sums from computeMaterial, because the blends and the rook scaling read them.
    int pieceSquareEval(const Position& pos) {
        for (int x = 0; x < 8; x++) {
            nPawns[0][x] = nPawns[1][x] = 0;
            // An empty file gets the value that can block no enemy pawn: 7 for White, 0 for Black.
            // A white pawn on rank 8 or a black one on rank 1 stores the same number, so only
            // nPawns tells such a file from an empty one.
            firstPawn[0][x] = 7;
            firstPawn[1][x] = 0;
        }
        const int wPawns = wMtrlPawns / pV, bPawns = bMtrlPawns / pV;
        int score = 0;
        for (int sq = 0; sq < 64; sq++) {
            // The tables are laid out with rank 8 as row 0 from White's view. White reads them
            // through w and Black through y, so e1 for White and e8 for Black both land on row 7.
            const int x = sq & 7, y = sq >> 3, w = 7 - y;
            switch (pos.squares[sq]) {
            case Piece::WKING:
                // The opponent's non-pawn material picks the table: kt2 alone up to 600, kt1 alone
                // from 3200, a blend in between.
                score += interpolate(bNP(), rV, Evaluate::kt2[w][x], qV + 2 * bV + 2 * rV, Evaluate::kt1[w][x]);
                break;
            case Piece::BKING:
                score -= interpolate(wNP(), rV, Evaluate::kt2[y][x], qV + 2 * bV + 2 * rV, Evaluate::kt1[y][x]);
                break;
            case Piece::WQUEEN:
                // Queens earn one point per reachable empty square here; rook and bishop mobility
                // is scored in rookBonus and bishopEval.
                score += Evaluate::qt1[w][x] + rookMobility(pos, x, y) + bishopMobility(pos, x, y);
                break;
            case Piece::BQUEEN:
                score -= Evaluate::qt1[y][x] + rookMobility(pos, x, y) + bishopMobility(pos, x, y);
                break;
            // The table value counts in sixths, one per enemy pawn up to six, and is multiplied
            // before dividing. With no enemy pawns the rook's square is worth nothing.
            case Piece::WROOK: score += Evaluate::rt1[w][x] * std::min(bPawns, 6) / 6; break;
            case Piece::BROOK: score -= Evaluate::rt1[y][x] * std::min(wPawns, 6) / 6; break;
            case Piece::WBISHOP: score += Evaluate::bt1[w][x]; break;
            case Piece::BBISHOP: score -= Evaluate::bt1[y][x]; break;
            case Piece::WKNIGHT:
                // Unlike the king and pawn blends, this one reads the opponent's total with pawns
                // included, and runs from 1200 to 3800.
                score += interpolate(bMtrl, nV + 8 * pV, Evaluate::nt2[w][x], qV + bV + 2 * rV + nV + 6 * pV,
                                     Evaluate::nt1[w][x]);
                break;
            case Piece::BKNIGHT:
                score -= interpolate(wMtrl, nV + 8 * pV, Evaluate::nt2[y][x], qV + bV + 2 * rV + nV + 6 * pV,
                                     Evaluate::nt1[y][x]);
                break;
            case Piece::WPAWN:
                // Each pawn's blend is halved on its own before it is added. Halving the sum
                // instead would round differently: two pawns at -7 give -3 - 3 = -6, not -7.
                score += interpolate(bNP(), rV, Evaluate::pt2[w][x], qV + 2 * bV + 2 * rV, Evaluate::pt1[w][x]) / 2;
                nPawns[0][x]++;
                firstPawn[0][x] = std::min(firstPawn[0][x], y);
                break;
            case Piece::BPAWN:
                score -= interpolate(wNP(), rV, Evaluate::pt2[y][x], qV + 2 * bV + 2 * rV, Evaluate::pt1[y][x]) / 2;
                nPawns[1][x]++;
                firstPawn[1][x] = std::max(firstPawn[1][x], y);
                break;
            }
        }
        return score;
    }

    // Favours the side ahead in material when it keeps its pawns and the other side has little
    // left. White 400 ahead with three pawns against a total of 1000 gets a = -120 + 60 = -60 and
    // b = 120 - 30 = 90, so 30. A negative delta flips both signs, and a level balance gives 0.
    int tradeBonus() const {
        const int delta = wMtrl - bMtrl;
        const int a = interpolate(delta > 0 ? wMtrlPawns : bMtrlPawns, 0, -30 * delta / 100, 6 * pV, 0);
        const int b = interpolate(delta > 0 ? bMtrl : wMtrl, 0, 30 * delta / 100, qV + 2 * rV + 2 * bV + 2 * nV, 0);
        return a + b;
    }

    int castleBonus(const Position& pos) const {
        // The table gain of the king going from e1 to g1 and the rook from h1 to f1. This one
        // value, blended by Black's pieces, serves both sides below.
        const int k = interpolate(bNP(), rV, Evaluate::kt2[7][6] - Evaluate::kt2[7][4], qV + 2 * bV + 2 * rV,
                                  Evaluate::kt1[7][6] - Evaluate::kt1[7][4]) +
                      Evaluate::rt1[7][5] - Evaluate::rt1[7][7];
        // Once the king gains nothing by leaving the centre, castling is not rewarded at all.
        if (k <= 0)
            return 0;
        auto occ = [&](int sq) { return pos.squares[sq] != Piece::EMPTY ? 1 : 0; };
        // Two plus the pieces standing between king and rook, or 100 without the right, which
        // makes a small k vanish in the integer division. With k = 19 and only f1 filled, White's
        // share is 19 / 3 = 6. Only the flags are read, so a right whose king or rook is gone
        // still counts.
        const int wk = pos.h1Castle() ? 2 + occ(5) + occ(6) : 100;
        const int wq = pos.a1Castle() ? 2 + occ(3) + occ(2) + occ(1) : 100;
        const int bk = pos.h8Castle() ? 2 + occ(61) + occ(62) : 100;
        const int bq = pos.a8Castle() ? 2 + occ(59) + occ(58) + occ(57) : 100;
        return k / std::min(wk, wq) - k / std::min(bk, bq);
    }

    int computePawnStructure(const Position& pos) const {
        int doubled[2] = {}, islands[2] = {};
        for (int c = 0; c < 2; c++)
            for (int x = 0; x < 8; x++) {
                // Every pawn beyond the first on a file counts, so a tripled file adds 2.
                if (nPawns[c][x] > 1)
                    doubled[c] += nPawns[c][x] - 1;
                // An island is counted at its leftmost file: pawns on a, b and d make two.
                if (nPawns[c][x] > 0 && (x == 0 || nPawns[c][x - 1] == 0))
                    islands[c]++;
            }
        int wSum = 0, bSum = 0;
        for (int x = 0; x < 8; x++) {
            // Walks down from rank 7 to White's most advanced pawn on the file. Pawns on the edge
            // ranks are passed over here, though they do count in the arrays.
            for (int y = 6; y >= 1; y--) {
                if (at(pos, x, y) != Piece::WPAWN)
                    continue;
                bool passed = true;
                // Passed means that no black pawn on this file or a neighbouring one stands on a
                // higher rank. Looking at the rearmost black pawn is enough, and one level with
                // the white pawn does not block it.
                for (int f = std::max(x - 1, 0); f <= std::min(x + 1, 7); f++)
                    passed = passed && firstPawn[1][f] <= y;
                if (passed) {
                    const bool guarded = (x > 0 && at(pos, x - 1, y - 1) == Piece::WPAWN) ||
                                         (x < 7 && at(pos, x + 1, y - 1) == Piece::WPAWN);
                    // A white pawn on rank 4 (y = 3) adds 20 + 12 = 32, or 35 + 12 = 47 when
                    // another pawn guards it from diagonally behind.
                    wSum += (guarded ? 35 : 20) + 4 * y;
                }
                // Only the front pawn of a file can score; those behind it are not examined.
                break;
            }
            // The same search mirrored: Black's most advanced pawn is the lowest one, so the walk
            // goes up from rank 2.
            for (int y = 1; y <= 6; y++) {
                if (at(pos, x, y) != Piece::BPAWN)
                    continue;
                bool passed = true;
                for (int f = std::max(x - 1, 0); f <= std::min(x + 1, 7); f++)
                    passed = passed && firstPawn[0][f] >= y;
                if (passed) {
                    const bool guarded = (x > 0 && at(pos, x - 1, y + 1) == Piece::BPAWN) ||
                                         (x < 7 && at(pos, x + 1, y + 1) == Piece::BPAWN);
                    bSum += (guarded ? 35 : 20) + 4 * (7 - y);
                }
                break;
            }
        }
        // Passed pawns count double against a side without pieces and once from 1800 of them. A
        // sum of 52 against 900 gives 104 - 26 = 78.
        const int wP = interpolate(bNP(), 0, 2 * wSum, qV + rV, wSum);
        const int bP = interpolate(wNP(), 0, 2 * bSum, qV + rV, bSum);
        return -20 * (doubled[0] - doubled[1]) - 15 * (islands[0] - islands[1]) + wP - bP;
    }

    int rookBonus(const Position& pos) const {
        int score = 0;
        for (int sq = 0; sq < 64; sq++) {
            const int p = pos.squares[sq], x = sq & 7, y = sq >> 3;
            if (p != Piece::WROOK && p != Piece::BROOK)
                continue;
            const int own = p == Piece::WROOK ? 0 : 1;
            int b = 0;
            // A file without own pawns earns 25 when the enemy has none there either, otherwise
            // 12. These counts include pawns on the edge ranks.
            if (nPawns[own][x] == 0)
                b += nPawns[1 - own][x] == 0 ? 25 : 12;
            // Halved per rook before the sign is applied, so 5 squares give 2 for either colour.
            b += rookMobility(pos, x, y) / 2;
            score += own == 0 ? b : -b;
        }
        return score;
    }

    int kingSafety(const Position& pos) const {
        // The term is absent up to 1000 of non-pawn material and has full weight from 4000.
        constexpr int minM = rV + bV, maxM = qV + 2 * rV + 2 * bV + 2 * nV;
        int score = 0;
        for (int side = 0; side < 2; side++) {
            const bool white = side == 0;
            // The weight follows the material of the king's own side, not the opponent's.
            const int m = white ? wNP() : bNP();
            if (m <= minM)
                continue;
            const int kSq = white ? pos.wKingSq : pos.bKingSq, kx = kSq & 7, ky = kSq >> 3;
            const int ownPawn = white ? Piece::WPAWN : Piece::BPAWN, enemyPawn = white ? Piece::BPAWN : Piece::WPAWN;
            int shelter = 0, open = 0;
            // A king off its first two ranks skips the shelter count and keeps the bare -90 before
            // scaling.
            if (white ? ky <= 1 : ky >= 6) {
                const int r1 = white ? 1 : 6, r2 = white ? 2 : 5, r3 = white ? 3 : 4;
                for (int f = kx - 1; f <= kx + 1; f++) {
                    if (f <= 0 || f >= 8)
                        continue;
                    shelter += at(pos, f, r1) == ownPawn ? 2 : 0;
                    shelter += at(pos, f, r2) == ownPawn ? 1 : 0;
                    shelter -= at(pos, f, r1) == enemyPawn ? 2 : 0;
                    shelter -= at(pos, f, r2) == enemyPawn ? 2 : 0;
                    shelter -= at(pos, f, r3) == enemyPawn ? 1 : 0;
                    // A file counts as open when the enemy has no pawn on it, whatever the king's
                    // own side has there.
                    if (nPawns[1 - side][f] == 0)
                        open++;
                }
            }
            // Only the upper end is capped; enemy pawns can push the shelter below zero.
            shelter = std::min(shelter, 6);
            // The best case, shelter 6 and no open file, gives exactly 0, so the term is never a
            // bonus for the king's own side.
            int t = 15 * shelter - 20 * open - 90;
            if (m <= maxM)
                t = (m - minM) * t / (maxM - minM);
            score += white ? t : -t;
        }
        return score;
    }

    // The score argument is the sum of the terms before this one. It matters only for the
    // opposite-bishop damping at the end.
    int bishopEval(const Position& pos, int score) const {
        int result = 0;
        bool wDark = false, wLight = false, bDark = false, bLight = false;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const int p = at(pos, x, y);
                const bool dark = (x & 1) == (y & 1);
                if (p == Piece::WBISHOP) {
                    result += 2 * bishopMobility(pos, x, y);
                    (dark ? wDark : wLight) = true;
                } else if (p == Piece::BBISHOP) {
                    result -= 2 * bishopMobility(pos, x, y);
                    (dark ? bDark : bLight) = true;
                }
            }
        // The pair needs bishops on both square colours; two on the same colour do not qualify.
        // With five own pawns it is worth 36 - 10 = 26.
        if (wDark && wLight)
            result += 36 - 2 * (wMtrlPawns / pV);
        if (bDark && bLight)
            result -= 36 - 2 * (bMtrlPawns / pV);
        // Holds when each side's bishops keep to one square colour and the two colours differ,
        // however many bishops there are.
        if (wDark != wLight && bDark != bLight && wDark != bDark) {
            const int half = (score + result) / 2;
            // Takes back half of everything scored so far, this term included, when at most 800 of
            // pieces remain, fading to nothing at 4400. A running sum of 200 with 2600 of pieces
            // loses 100 - 50 = 50.
            result -= interpolate(wNP() + bNP(), 2 * bV, half, 2 * (qV + rV + bV), 0);
        }
        return result;
    }

    // The table measures the way to h1 or a8, the light corners. For a dark bishop the file is
    // mirrored, which turns a1 and h8 into the targets, since bishop and knight can force mate
    // only in a corner of the bishop's colour.
    static int cornerDist(const Position& pos, int kSq) {
        const int kx = kSq & 7, ky = kSq >> 3;
        return bishopOnDark(pos) ? Evaluate::distToH1A8[7 - ky][7 - kx] : Evaluate::distToH1A8[7 - ky][kx];
    }

    // The first matching rule returns, so their order is part of the behaviour.
    int endGameEval(const Position& pos, int score) const {
        const int wN = pos.nPieces(Piece::WKNIGHT), bN = pos.nPieces(Piece::BKNIGHT);
        const int wB = pos.nPieces(Piece::WBISHOP), bB = pos.nPieces(Piece::BBISHOP);
        // Pawnless with less than a rook on each side is close to a draw.
        if (wMtrlPawns == 0 && bMtrlPawns == 0 && wNP() < rV && bNP() < rV)
            return score / 50;
        if (bMtrlPawns == 0 && wNP() - bNP() > bV) {
            // Two knights cannot force mate against a bare king. White pawns do not switch this
            // rule off, because wNP leaves them out.
            if (wN == 2 && wNP() == 2 * nV && bNP() == 0)
                return score / 50;
            // Most of the score is replaced by a fixed win value that grows as the lone king nears
            // the mating corner. Score 500 at distance 3 gives 50 + 800 + 370 - 30 = 1190.
            if (wN == 1 && wB == 1 && wNP() == nV + bV && bNP() == 0)
                return score / 10 + nV + bV + 300 + 70 - 10 * cornerDist(pos, pos.bKingSq);
            return score + 300;
        }
        // This branch returns for every positive score, so Black's rules below see only zero or
        // negative ones.
        if (score > 0) {
            if (wMtrlPawns > 0)
                return score;
            // Without pawns, a lead of at most a bishop is hard to win and keeps only an eighth of
            // the score.
            return wNP() <= bNP() + bV ? score / 8 : score;
        }
        // White's rules from above with colours and signs exchanged.
        if (wMtrlPawns == 0 && bNP() - wNP() > bV) {
            if (bN == 2 && bNP() == 2 * nV && wNP() == 0)
                return score / 50;
            if (bN == 1 && bB == 1 && bNP() == nV + bV && wNP() == 0)
                return score / 10 - nV - bV - 300 - 70 + 10 * cornerDist(pos, pos.wKingSq);
            return score - 300;
        }
        if (score < 0 && bMtrlPawns == 0 && bNP() <= wNP() + bV)
            return score / 8;
        return score;
    }

    // Material comes first, then the pass that fills the pawn arrays, then the terms reading both.
    // The bishop term needs the sum so far, and the ending rules rescale the finished score. All
    // terms are from White's view until the last line turns the result to the side to move.
    int evalPos(const Position& pos) {
        computeMaterial(pos);
        int score = wMtrl - bMtrl;
        score += pieceSquareEval(pos);
        score += tradeBonus() + castleBonus(pos) + computePawnStructure(pos) + rookBonus(pos) + kingSafety(pos);
        score += bishopEval(pos, score);
        score = endGameEval(pos, score);
        return pos.whiteMove ? score : -score;
    }
};

}  // namespace reference

/** One step of a walk: usually a random pseudo-legal move, sometimes an edit no game reaches. */
void randomStep(Position& pos, MoveGen& gen, std::mt19937& rng) {
    // One draw picks the step by percentage: 12 remove, 6 drop, 2 change castling rights, 2 swap
    // the side to move and 78 play a move.
    const unsigned r = rng() % 100;
    if (r < 12) {
        // Take a piece off (kings stay).
        std::vector<int> squares;
        // Kings must stay, as the king terms read the stored king squares.
        for (int sq = 0; sq < 64; sq++)
            if (pos.squares[sq] != Piece::EMPTY && pos.squares[sq] != Piece::WKING && pos.squares[sq] != Piece::BKING)
                squares.push_back(sq);
        if (!squares.empty())
            pos.setPiece(squares[rng() % squares.size()], Piece::EMPTY);
        return;
    }
    if (r < 18) {
        // Drop any non-king piece on any empty square, edge ranks included.
        const int sq = int(rng() % 64);
        // An occupied square makes this step do nothing, yet the caller still counts and checks
        // the board.
        if (pos.squares[sq] == Piece::EMPTY) {
            const int p = int(rng() % 10);
            // Relies on five consecutive piece codes from each queen on: 0 to 4 pick a white
            // piece, 5 to 9 a black one.
            pos.setPiece(sq, p < 5 ? Piece::WQUEEN + p : Piece::BQUEEN + p - 5);
        }
        return;
    }
    if (r < 20) {
        pos.setCastleMask(int(rng() % 16));
        return;
    }
    if (r < 22) {
        pos.setWhiteMove(!pos.whiteMove);
        return;
    }
    MoveList& list = gen.pseudoLegalMoves(pos);
    std::vector<Move> moves;
    // The moves are pseudo-legal and turns may have been swapped, so a king can stand en prise;
    // captures of kings are dropped. The moves are copied out before the list goes back to the
    // generator.
    for (const Move& m : list)
        if (pos.squares[m.to] != Piece::WKING && pos.squares[m.to] != Piece::BKING)
            moves.push_back(m);
    gen.returnMoveList(list);
    if (moves.empty()) {
        pos.setWhiteMove(!pos.whiteMove);
        return;
    }
    UndoInfo ui;
    pos.makeMove(moves[rng() % moves.size()], ui);
}

// A failed ASSERT leaves only the function it stands in, which is why the tests ask
// HasFatalFailure after calling these helpers.
void expectSameArrays(const Evaluate& ev, const reference::Eval& ref, const std::string& fen) {
    for (int c = 0; c < 2; c++)
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(ev.nPawns[c][x], ref.nPawns[c][x]) << "nPawns[" << c << "][" << x << "] " << fen;
            ASSERT_EQ(ev.firstPawn[c][x], ref.firstPawn[c][x]) << "firstPawn[" << c << "][" << x << "] " << fen;
        }
}

void expectSameTerms(Evaluate& ev, const Position& pos) {
    reference::Eval ref;
    const std::string fen = TextIO::toFEN(pos);
    // The whole evaluation is compared first; it also fills the sums of both objects that the
    // checks below read.
    ASSERT_EQ(ev.evalPos(pos), ref.evalPos(pos)) << fen;
    expectSameArrays(ev, ref, fen);
    ASSERT_EQ(ev.material(pos, true), ref.wMtrl) << fen;
    ASSERT_EQ(ev.material(pos, false), ref.bMtrl) << fen;
    ASSERT_EQ(ev.wMtrlPawns, ref.wMtrlPawns) << fen;
    ASSERT_EQ(ev.bMtrlPawns, ref.bMtrlPawns) << fen;

    // Rerun in the required order, so that each term can then be called on its own.
    ev.computeMaterial(pos);
    ASSERT_EQ(ev.pieceSquareEval(pos), ref.pieceSquareEval(pos)) << fen;
    expectSameArrays(ev, ref, fen);
    ASSERT_EQ(ev.tradeBonus(pos), ref.tradeBonus()) << fen;
    ASSERT_EQ(ev.castleBonus(pos), ref.castleBonus(pos)) << fen;
    ASSERT_EQ(ev.computePawnStructure(pos), ref.computePawnStructure(pos)) << fen;
    ASSERT_EQ(ev.rookBonus(pos), ref.rookBonus(pos)) << fen;
    ASSERT_EQ(ev.kingSafety(pos), ref.kingSafety(pos)) << fen;
    // Odd and negative scores make differences in integer rounding show up.
    for (int score : {-1001, -37, 0, 1, 450})
        ASSERT_EQ(ev.bishopEval(pos, score), ref.bishopEval(pos, score)) << fen << " score " << score;
    // Covers both signs, zero, which skips the branch for positive scores, and values that do not
    // divide evenly by 8, 10 or 50.
    for (int score : {-2000, -301, -5, 0, 7, 260, 1500})
        ASSERT_EQ(ev.endGameEval(pos, score), ref.endGameEval(pos, score)) << fen << " score " << score;
    ASSERT_EQ(Evaluate::bishopOnDark(pos), reference::bishopOnDark(pos)) << fen;
    // Mobility is compared from all squares, occupied or not.
    for (int sq = 0; sq < 64; sq++) {
        ASSERT_EQ(Evaluate::rookMobility(pos, sq & 7, sq >> 3), reference::rookMobility(pos, sq & 7, sq >> 3)) << fen;
        ASSERT_EQ(Evaluate::bishopMobility(pos, sq & 7, sq >> 3), reference::bishopMobility(pos, sq & 7, sq >> 3))
            << fen;
    }
}

}  // namespace

TEST(EvaluateEquivalenceTest, AgreesWithReferenceOnSuitesAndRandomWalks) {
    const std::vector<Position> bases = support::suitePositions();
    // Guards against a suite that loads short, which would let the test pass on little data.
    ASSERT_GT(bases.size(), 400u);
    // The fixed seed repeats the same walks, so a failing board can be reached again.
    std::mt19937 rng(20240611);
    MoveGen gen;
    Evaluate ev;        // one instance for everything, as a search keeps it
    Evaluate evalOnly;  // and one that only ever sees evalPos, position after position
    int checked = 0;
    for (const Position& base : bases) {
        expectSameTerms(ev, base);
        for (int walk = 0; walk < 8; walk++) {
            Position pos(base);
            const int steps = 1 + int(rng() % 24);
            for (int i = 0; i < steps; i++) {
                randomStep(pos, gen, rng);
                reference::Eval ref;
                ASSERT_EQ(evalOnly.evalPos(pos), ref.evalPos(pos)) << TextIO::toFEN(pos);
                expectSameArrays(evalOnly, ref, TextIO::toFEN(pos));
                // The full comparison runs on each third step and on the last; a walk of 5 steps
                // gets it at i = 2 and i = 4.
                if (i % 3 == 2 || i == steps - 1)
                    expectSameTerms(ev, pos);
                if (::testing::Test::HasFatalFailure())
                    return;
                checked++;
            }
        }
    }
    // Walks average 12.5 steps, so eight of them give about 100 boards per base position.
    EXPECT_GT(checked, 40000);
}

// No game reaches it, but a board built square by square may hold a second king of a colour;
// every king then counts in the table terms.
TEST(EvaluateEquivalenceTest, AgreesWithReferenceWithExtraKings) {
    std::mt19937 rng(7);
    Evaluate ev;
    for (const Position& base : support::suitePositions()) {
        Position pos(base);
        for (int piece : {Piece::WKING, Piece::BKING}) {
            const int sq = int(rng() % 64);
            // When the drawn square is taken, no king is added and the board is checked as it
            // stands.
            if (pos.squares[sq] == Piece::EMPTY)
                pos.setPiece(sq, piece);
        }
        expectSameTerms(ev, pos);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The pawn-only terms are kept per pair of pawn sets. One pawn structure stays while the kings
// walk every file of their first two ranks and the pieces come off one by one, which moves the
// blends through their steps; each board is evaluated twice with another structure in between.
TEST(EvaluateEquivalenceTest, KeptPawnTermsFollowKingsAndMaterial) {
    const Position other = TextIO::readFEN("4k3/pp4pp/8/8/8/8/PP4PP/4K3 w - - 0 1");
    Position pos = TextIO::readFEN("rnbqkbnr/pp1p1ppp/4p3/2p5/3PP3/8/PPP2PPP/RNBQKBNR w - - 0 1");
    // Kept so that the loop can confirm the pawn sets never changed.
    const std::uint64_t wPawns = pos.pieceBB[Piece::WPAWN], bPawns = pos.pieceBB[Piece::BPAWN];
    Evaluate ev;
    int checked = 0;
    for (const char* off : {"", "b1", "g8", "c1", "f8", "a1", "h8", "d1", "d8", "f1", "c8", "h1", "a8", "g1", "b8"}) {
        if (*off != '\0')
            pos.setPiece(TextIO::getSquare(off), Piece::EMPTY);
        for (int sq = 0; sq < 16; sq++) {
            Position p(pos);
            // Both kings leave first, which frees their own squares for the test below and keeps
            // one king per side.
            p.setPiece(p.wKingSq, Piece::EMPTY);
            p.setPiece(p.bKingSq, Piece::EMPTY);
            if (p.squares[sq] != Piece::EMPTY || p.squares[sq ^ 56] != Piece::EMPTY)
                continue;
            // XOR with 56 flips the rank and keeps the file: e1 is 4, and 4 ^ 56 = 60 is e8.
            p.setPiece(sq, Piece::WKING);
            p.setPiece(sq ^ 56, Piece::BKING);
            ASSERT_EQ(p.pieceBB[Piece::WPAWN], wPawns);
            ASSERT_EQ(p.pieceBB[Piece::BPAWN], bPawns);
            // The third evaluation must give the first answer again after the other structure has
            // replaced the arrays.
            const Position* const boards[] = {&p, &other, &p};
            for (const Position* q : boards) {
                reference::Eval ref;
                ASSERT_EQ(ev.evalPos(*q), ref.evalPos(*q)) << TextIO::toFEN(*q);
                expectSameArrays(ev, ref, TextIO::toFEN(*q));
            }
            checked++;
        }
    }
    EXPECT_GT(checked, 50);
}

// The material-only terms are kept per exact set of material sums. Each pair has the same two
// totals but another split into pawns and pieces, so its boards share a cache slot and must not
// share an answer: the rook tables and the knight and king blends read the split.
TEST(EvaluateEquivalenceTest, KeptMaterialTermsTellPawnsFromPieces) {
    // In the last pair both sides total 400 on both boards, but the knight and the four pawns
    // change sides, so wNP is 400 on one and 0 on the other.
    const std::pair<const char*, const char*> pairs[] = {
        {"3rk3/pppp4/8/8/8/8/8/3RK2N w - - 0 1", "3rk3/n7/8/8/8/8/PPPP4/3RK3 w - - 0 1"},
        {"1r2k3/pppppp2/8/8/8/8/8/1R1QK3 b - - 0 1", "3qk3/8/8/8/8/8/PPPPPP2/1R2K2R b - - 0 1"},
        {"4k3/pppp4/8/8/3N4/8/8/4K3 w - - 0 1", "4k3/8/8/5n2/8/8/PPPP4/4K3 w - - 0 1"},
    };
    Evaluate ev;
    for (const auto& [first, second] : pairs) {
        const Position a = TextIO::readFEN(first), b = TextIO::readFEN(second);
        // The order a, b, a, b puts each board directly after its partner, so a reused answer
        // would show up in either direction.
        for (int round = 0; round < 2; round++)
            for (const Position* q : {&a, &b}) {
                reference::Eval ref;
                ASSERT_EQ(ev.evalPos(*q), ref.evalPos(*q)) << TextIO::toFEN(*q);
            }
    }
}
