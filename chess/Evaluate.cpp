#include "chess/Evaluate.h"

#include <algorithm>
#include <bit>

namespace chess {

namespace {

constexpr int qV = Evaluate::pieceValue[Piece::WQUEEN];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];
constexpr int bV = Evaluate::pieceValue[Piece::WBISHOP];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];

constexpr bool onBoard(int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 8; }

inline bool pieceAt(const Position& pos, int x, int y, int piece) {
    return onBoard(x, y) && pos.squares[Position::getSquare(x, y)] == piece;
}

} // namespace

bool Evaluate::bishopOnDark(const Position& pos) {
    const std::uint64_t bishops = pos.pieceBB[Piece::WBISHOP] | pos.pieceBB[Piece::BBISHOP];
    if (bishops == 0)
        return false;
    const int sq = std::countr_zero(bishops);  // the first in a1, b1, ..., h8 order
    return Position::darkSquare(Position::getX(sq), Position::getY(sq));
}

int Evaluate::dirMobility(const Position& pos, int x, int y, int dx, int dy) {
    int n = 0;
    x += dx;
    y += dy;
    while (onBoard(x, y) && pos.squares[Position::getSquare(x, y)] == Piece::EMPTY) {
        n++;
        x += dx;
        y += dy;
    }
    return n;
}

// Empty squares before the first piece on one ray, from the square sets.
static inline int rayMobility(std::uint64_t occupied, int sq, int dir) {
    const int b = BitBoard::firstBlocker(bitTables, dir, sq, occupied);
    return b < 0 ? bitTables.rayLen[dir][sq] : bitTables.distance[sq][b] - 1;
}

int Evaluate::rookMobility(const Position& pos, int x, int y) {
    const std::uint64_t occ = pos.occupied();
    const int sq = Position::getSquare(x, y);
    return rayMobility(occ, sq, 0) + rayMobility(occ, sq, 2) + rayMobility(occ, sq, 4) + rayMobility(occ, sq, 6);
}

int Evaluate::bishopMobility(const Position& pos, int x, int y) {
    const std::uint64_t occ = pos.occupied();
    const int sq = Position::getSquare(x, y);
    return rayMobility(occ, sq, 1) + rayMobility(occ, sq, 3) + rayMobility(occ, sq, 5) + rayMobility(occ, sq, 7);
}

void Evaluate::computeMaterial(const Position& pos) {
    wMtrl = bMtrl = 0;
    for (int p = Piece::WQUEEN; p <= Piece::WPAWN; p++) {
        wMtrl += pieceValue[p] * pos.nPieces(p);
        bMtrl += pieceValue[p + 6] * pos.nPieces(p + 6);
    }
    wMtrlPawns = pV * pos.nPieces(Piece::WPAWN);
    bMtrlPawns = pV * pos.nPieces(Piece::BPAWN);
}

int Evaluate::material(const Position& pos, bool white) {
    computeMaterial(pos);
    return white ? wMtrl : bMtrl;
}

int Evaluate::evalPos(const Position& pos) {
    // 1. Material
    computeMaterial(pos);
    // 2. Positional terms; the piece-square pass fills the pawn arrays the later terms read
    int score = wMtrl - bMtrl;
    score += pieceSquareEval(pos);
    score += tradeBonus(pos);
    score += castleBonus(pos);
    score += computePawnStructure(pos);
    score += rookBonus(pos);
    score += kingSafety(pos);
    // 3. Bishops, damped in opposite-coloured bishop endings
    score += bishopEval(pos, score);
    // 4. End-game rules
    score = endGameEval(pos, score);
    // 5. Side to move's point of view
    return pos.whiteMove ? score : -score;
}

namespace {

constexpr std::uint64_t fileA = 0x0101010101010101ULL;

// Calls f(square) for every square of a set, lowest first.
template <typename F>
inline void forEachSquare(std::uint64_t set, F f) {
    for (; set != 0; set &= set - 1)
        f(std::countr_zero(set));
}

} // namespace

int Evaluate::pieceSquareEval(const Position& pos) {
    const auto& bb = pos.pieceBB;
    for (int x = 0; x < 8; x++) {
        const std::uint64_t w = bb[Piece::WPAWN] & (fileA << x);
        const std::uint64_t b = bb[Piece::BPAWN] & (fileA << x);
        nPawns[0][x] = 0;
        nPawns[1][x] = 0;
        forEachSquare(w, [&](int) { nPawns[0][x]++; });
        forEachSquare(b, [&](int) { nPawns[1][x]++; });
        firstPawn[0][x] = w != 0 ? std::countr_zero(w) >> 3 : 7;
        firstPawn[1][x] = b != 0 ? (63 - std::countl_zero(b)) >> 3 : 0;
    }
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;
    const int wPawns = wMtrlPawns / pV;
    const int bPawns = bMtrlPawns / pV;
    const int kpMidGame = qV + 2 * bV + 2 * rV;
    const int nEndGame = nV + 8 * pV;
    const int nMidGame = qV + bV + 2 * rV + nV + 6 * pV;

    // Table rows: a white piece on rank y reads row 7 - y, a black one row y.
    int score = 0;
    forEachSquare(bb[Piece::WKING], [&](int sq) {
        score += interpolate(bNP, rV, kt2[7 - (sq >> 3)][sq & 7], kpMidGame, kt1[7 - (sq >> 3)][sq & 7]);
    });
    forEachSquare(bb[Piece::BKING], [&](int sq) {
        score -= interpolate(wNP, rV, kt2[sq >> 3][sq & 7], kpMidGame, kt1[sq >> 3][sq & 7]);
    });
    forEachSquare(bb[Piece::WQUEEN], [&](int sq) {
        score += qt1[7 - (sq >> 3)][sq & 7] + rookMobility(pos, sq & 7, sq >> 3) + bishopMobility(pos, sq & 7, sq >> 3);
    });
    forEachSquare(bb[Piece::BQUEEN], [&](int sq) {
        score -= qt1[sq >> 3][sq & 7] + rookMobility(pos, sq & 7, sq >> 3) + bishopMobility(pos, sq & 7, sq >> 3);
    });
    const int wRookPawns = std::min(bPawns, 6), bRookPawns = std::min(wPawns, 6);
    forEachSquare(bb[Piece::WROOK], [&](int sq) { score += rt1[7 - (sq >> 3)][sq & 7] * wRookPawns / 6; });
    forEachSquare(bb[Piece::BROOK], [&](int sq) { score -= rt1[sq >> 3][sq & 7] * bRookPawns / 6; });
    forEachSquare(bb[Piece::WBISHOP], [&](int sq) { score += bt1[7 - (sq >> 3)][sq & 7]; });
    forEachSquare(bb[Piece::BBISHOP], [&](int sq) { score -= bt1[sq >> 3][sq & 7]; });
    forEachSquare(bb[Piece::WKNIGHT], [&](int sq) {
        score += interpolate(bMtrl, nEndGame, nt2[7 - (sq >> 3)][sq & 7], nMidGame, nt1[7 - (sq >> 3)][sq & 7]);
    });
    forEachSquare(bb[Piece::BKNIGHT], [&](int sq) {
        score -= interpolate(wMtrl, nEndGame, nt2[sq >> 3][sq & 7], nMidGame, nt1[sq >> 3][sq & 7]);
    });
    forEachSquare(bb[Piece::WPAWN], [&](int sq) {
        score += interpolate(bNP, rV, pt2[7 - (sq >> 3)][sq & 7], kpMidGame, pt1[7 - (sq >> 3)][sq & 7]) / 2;
    });
    forEachSquare(bb[Piece::BPAWN], [&](int sq) {
        score -= interpolate(wNP, rV, pt2[sq >> 3][sq & 7], kpMidGame, pt1[sq >> 3][sq & 7]) / 2;
    });
    return score;
}

int Evaluate::tradeBonus(const Position&) const {
    const int delta = wMtrl - bMtrl;
    // The side ahead wants to keep its pawns and to trade the opponent's material.
    const int aheadPawns = delta > 0 ? wMtrlPawns : bMtrlPawns;
    const int behindMtrl = delta > 0 ? bMtrl : wMtrl;
    const int a = interpolate(aheadPawns, 0, -30 * delta / 100, 6 * pV, 0);
    const int b = interpolate(behindMtrl, 0, 30 * delta / 100, qV + 2 * rV + 2 * bV + 2 * nV, 0);
    return a + b;
}

int Evaluate::castleBonus(const Position& pos) const {
    const int bNP = bMtrl - bMtrlPawns;
    // Table gain of castling short: king e1->g1 plus rook h1->f1.
    const int k = interpolate(bNP, rV, kt2[7][6] - kt2[7][4], qV + 2 * bV + 2 * rV, kt1[7][6] - kt1[7][4]) +
                  rt1[7][5] - rt1[7][7];
    if (k <= 0)
        return 0;

    auto occupied = [&pos](int sq) { return pos.squares[sq] != Piece::EMPTY ? 1 : 0; };
    int wKside = pos.h1Castle() ? 2 + occupied(5) + occupied(6) : 100;
    int wQside = pos.a1Castle() ? 2 + occupied(3) + occupied(2) + occupied(1) : 100;
    int bKside = pos.h8Castle() ? 2 + occupied(61) + occupied(62) : 100;
    int bQside = pos.a8Castle() ? 2 + occupied(59) + occupied(58) + occupied(57) : 100;
    const int wd = std::min(wKside, wQside);
    const int bd = std::min(bKside, bQside);
    return k / wd - k / bd;
}

int Evaluate::computePawnStructure(const Position& pos) const {
    // 1. Doubled pawns
    int wDoubled = 0, bDoubled = 0;
    for (int x = 0; x < 8; x++) {
        if (nPawns[0][x] > 1)
            wDoubled += nPawns[0][x] - 1;
        if (nPawns[1][x] > 1)
            bDoubled += nPawns[1][x] - 1;
    }
    int score = -20 * (wDoubled - bDoubled);

    // 2. Pawn islands
    int wIslands = 0, bIslands = 0;
    bool wPrev = false, bPrev = false;
    for (int x = 0; x < 8; x++) {
        const bool w = nPawns[0][x] > 0;
        const bool b = nPawns[1][x] > 0;
        if (w && !wPrev)
            wIslands++;
        if (b && !bPrev)
            bIslands++;
        wPrev = w;
        bPrev = b;
    }
    score += -15 * (wIslands - bIslands);

    // 3. Passed pawns: only the most advanced pawn of each colour per file (ranks 2 to 7)
    constexpr std::uint64_t innerRanks = 0x00FFFFFFFFFFFF00ULL;
    const std::uint64_t wPawnSet = pos.pieceBB[Piece::WPAWN], bPawnSet = pos.pieceBB[Piece::BPAWN];
    int wSum = 0, bSum = 0;
    for (int x = 0; x < 8; x++) {
        const int f0 = std::max(x - 1, 0), f1 = std::min(x + 1, 7);
        const std::uint64_t w = wPawnSet & innerRanks & (fileA << x);
        if (w != 0) {
            const int y = (63 - std::countl_zero(w)) >> 3;
            bool passed = true;
            for (int f = f0; f <= f1; f++)
                if (firstPawn[1][f] > y)
                    passed = false;
            if (passed) {
                const bool prot = pieceAt(pos, x - 1, y - 1, Piece::WPAWN) || pieceAt(pos, x + 1, y - 1, Piece::WPAWN);
                wSum += (prot ? 35 : 20) + 4 * y;
            }
        }
        const std::uint64_t b = bPawnSet & innerRanks & (fileA << x);
        if (b != 0) {
            const int y = std::countr_zero(b) >> 3;
            bool passed = true;
            for (int f = f0; f <= f1; f++)
                if (firstPawn[0][f] < y)
                    passed = false;
            if (passed) {
                const bool prot = pieceAt(pos, x - 1, y + 1, Piece::BPAWN) || pieceAt(pos, x + 1, y + 1, Piece::BPAWN);
                bSum += (prot ? 35 : 20) + 4 * (7 - y);
            }
        }
    }
    // Passed pawns count double against a side without pieces.
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;
    const int wP = interpolate(bNP, 0, 2 * wSum, qV + rV, wSum);
    const int bP = interpolate(wNP, 0, 2 * bSum, qV + rV, bSum);
    return score + wP - bP;
}

int Evaluate::rookBonus(const Position& pos) const {
    int score = 0;
    for (std::uint64_t rooks = pos.pieceBB[Piece::WROOK] | pos.pieceBB[Piece::BROOK]; rooks != 0; rooks &= rooks - 1) {
        const int sq = std::countr_zero(rooks);
        const int p = pos.squares[sq];
        const int x = Position::getX(sq);
        const int y = Position::getY(sq);
        const int own = p == Piece::WROOK ? 0 : 1;
        int bonus = 0;
        if (nPawns[own][x] == 0)
            bonus += nPawns[1 - own][x] == 0 ? 25 : 12;
        bonus += rookMobility(pos, x, y) / 2;
        score += own == 0 ? bonus : -bonus;
    }
    return score;
}

int Evaluate::kingSafety(const Position& pos) const {
    const int minM = rV + bV;
    const int maxM = qV + 2 * rV + 2 * bV + 2 * nV;
    int score = 0;
    for (int side = 0; side < 2; side++) {
        const bool white = side == 0;
        const int m = white ? wMtrl - wMtrlPawns : bMtrl - bMtrlPawns;
        if (m <= minM)
            continue;
        const int kSq = white ? pos.wKingSq : pos.bKingSq;
        const int kx = Position::getX(kSq);
        const int ky = Position::getY(kSq);
        int shelter = 0, open = 0;
        if (white ? ky <= 1 : ky >= 6) {
            const int ownPawn = white ? Piece::WPAWN : Piece::BPAWN;
            const int enemyPawn = white ? Piece::BPAWN : Piece::WPAWN;
            const int r1 = white ? 1 : 6, r2 = white ? 2 : 5, r3 = white ? 3 : 4;
            // The a-file is never part of the shelter.
            for (int f = std::max(kx - 1, 1); f <= std::min(kx + 1, 7); f++) {
                const int p1 = pos.squares[Position::getSquare(f, r1)];
                const int p2 = pos.squares[Position::getSquare(f, r2)];
                const int p3 = pos.squares[Position::getSquare(f, r3)];
                if (p1 == ownPawn)
                    shelter += 2;
                if (p2 == ownPawn)
                    shelter += 1;
                if (p1 == enemyPawn)
                    shelter -= 2;
                if (p2 == enemyPawn)
                    shelter -= 2;
                if (p3 == enemyPawn)
                    shelter -= 1;
                if (nPawns[1 - side][f] == 0)
                    open++;
            }
        }
        shelter = std::min(shelter, 6);
        int t = 15 * shelter - 20 * open - 90;
        if (m <= maxM)
            t = (m - minM) * t / (maxM - minM);
        score += white ? t : -t;
    }
    return score;
}

int Evaluate::bishopEval(const Position& pos, int score) const {
    int result = 0;
    bool wDark = false, wLight = false, bDark = false, bLight = false;
    for (std::uint64_t bishops = pos.pieceBB[Piece::WBISHOP] | pos.pieceBB[Piece::BBISHOP]; bishops != 0;
         bishops &= bishops - 1) {
        const int sq = std::countr_zero(bishops);
        const int p = pos.squares[sq];
        const int x = Position::getX(sq);
        const int y = Position::getY(sq);
        const bool dark = Position::darkSquare(x, y);
        if (p == Piece::WBISHOP) {
            result += 2 * bishopMobility(pos, x, y);
            (dark ? wDark : wLight) = true;
        } else {
            result -= 2 * bishopMobility(pos, x, y);
            (dark ? bDark : bLight) = true;
        }
    }
    // Bishop pair
    if (wDark && wLight)
        result += 36 - 2 * (wMtrlPawns / pV);
    if (bDark && bLight)
        result -= 36 - 2 * (bMtrlPawns / pV);

    // Opposite-coloured bishops: drawish, the more so the fewer other pieces remain.
    const bool wOneColour = wDark != wLight;
    const bool bOneColour = bDark != bLight;
    if (wOneColour && bOneColour && wDark != bDark) {
        const int half = (score + result) / 2;
        const int nonPawns = wMtrl - wMtrlPawns + bMtrl - bMtrlPawns;
        result -= interpolate(nonPawns, 2 * bV, half, 2 * (qV + rV + bV), 0);
    }
    return result;
}

int Evaluate::kbnCornerDist(const Position& pos, int kingSq) {
    const int kx = Position::getX(kingSq);
    const int ky = Position::getY(kingSq);
    return bishopOnDark(pos) ? distToH1A8[7 - ky][7 - kx] : distToH1A8[7 - ky][kx];
}

int Evaluate::endGameEval(const Position& pos, int score) const {
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;

    // 1. No pawns and at most a minor piece each: a draw
    if (wMtrlPawns == 0 && bMtrlPawns == 0 && wNP < rV && bNP < rV)
        return score / 50;

    // 2. White a piece up against a pawnless Black
    if (bMtrlPawns == 0 && wNP - bNP > bV) {
        if (bNP == 0) {
            if (wNP == 2 * nV && pos.nPieces(Piece::WKNIGHT) == 2)
                return score / 50;
            if (wNP == nV + bV && pos.nPieces(Piece::WKNIGHT) == 1 && pos.nPieces(Piece::WBISHOP) == 1)
                return score / 10 + nV + bV + 300 + 70 - 10 * kbnCornerDist(pos, pos.bKingSq);
        }
        return score + 300;
    }

    // 3. White ahead without pawns and at most a bishop's worth of extra pieces: drawish
    if (score > 0) {
        if (wMtrlPawns > 0)
            return score;
        if (wNP <= bNP + bV)
            return score / 8;
        return score;
    }

    // 4. Mirror of rule 2 for Black
    if (wMtrlPawns == 0 && bNP - wNP > bV) {
        if (wNP == 0) {
            if (bNP == 2 * nV && pos.nPieces(Piece::BKNIGHT) == 2)
                return score / 50;
            if (bNP == nV + bV && pos.nPieces(Piece::BKNIGHT) == 1 && pos.nPieces(Piece::BBISHOP) == 1)
                return score / 10 - nV - bV - 300 - 70 + 10 * kbnCornerDist(pos, pos.wKingSq);
        }
        return score - 300;
    }

    // 5. Mirror of rule 3 for Black
    if (score < 0 && bMtrlPawns == 0 && bNP <= wNP + bV)
        return score / 8;

    return score;
}

} // namespace chess
