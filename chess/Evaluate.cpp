#include "chess/Evaluate.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace chess {

namespace {

constexpr int qV = Evaluate::pieceValue[Piece::WQUEEN];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];
constexpr int bV = Evaluate::pieceValue[Piece::WBISHOP];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];

constexpr std::uint64_t fileA = 0x0101010101010101ULL;
constexpr std::uint64_t fileH = fileA << 7;
constexpr std::uint64_t innerRanks = 0x00FFFFFFFFFFFF00ULL;
constexpr std::uint64_t darkSquares = 0xAA55AA55AA55AA55ULL;  // a1, c1, ..., b2, d2, ...

// A table as a white piece reads it: entry sq holds table[7 - y][x]. A black piece
// reads entry sq ^ 56, which is table[y][x].
struct SquareTable {
    int v[64];
};

constexpr SquareTable whiteView(const int (&t)[8][8], int divisor = 1) {
    SquareTable s{};
    for (int sq = 0; sq < 64; sq++)
        s.v[sq] = t[7 - (sq >> 3)][sq & 7] / divisor;
    return s;
}

// A middle-game and an end-game table, with the step from one to the other.
struct BlendTable {
    int mid[64], end[64], span[64];
};

constexpr BlendTable blendView(const int (&mid)[8][8], const int (&end)[8][8]) {
    const SquareTable m = whiteView(mid), e = whiteView(end);
    BlendTable t{};
    for (int sq = 0; sq < 64; sq++) {
        t.mid[sq] = m.v[sq];
        t.end[sq] = e.v[sq];
        t.span[sq] = m.v[sq] - e.v[sq];
    }
    return t;
}

constexpr BlendTable kingBlend = blendView(Evaluate::kt1, Evaluate::kt2);
constexpr BlendTable knightBlend = blendView(Evaluate::nt1, Evaluate::nt2);
constexpr BlendTable pawnBlend = blendView(Evaluate::pt1, Evaluate::pt2);
constexpr SquareTable pt1Half = whiteView(Evaluate::pt1, 2), pt2Half = whiteView(Evaluate::pt2, 2);
constexpr SquareTable bt1W = whiteView(Evaluate::bt1), qt1W = whiteView(Evaluate::qt1);
constexpr SquareTable rt1W = whiteView(Evaluate::rt1);

constexpr int whiteFlip = 0, blackFlip = 56;

// The pawn tables' halved entries summed over a rank's byte of files, as white pawns on
// rank y read them; black pawns on rank y read rank 7 - y. The edge rows are empty.
struct PawnRankTables {
    std::int16_t mid[8][256], end[8][256];
};

constexpr PawnRankTables makePawnRankTables() {
    PawnRankTables t{};
    for (int y = 0; y < 8; y++)
        for (int b = 0; b < 256; b++)
            for (int x = 0; x < 8; x++)
                if ((b >> x) & 1) {
                    t.mid[y][b] += std::int16_t(pt1Half.v[x + 8 * y]);
                    t.end[y][b] += std::int16_t(pt2Half.v[x + 8 * y]);
                }
    return t;
}

constexpr PawnRankTables pawnRanks = makePawnRankTables();

constexpr bool edgeRanksEmpty(const int (&t)[8][8]) {
    for (int x = 0; x < 8; x++)
        if (t[0][x] != 0 || t[7][x] != 0)
            return false;
    return true;
}
static_assert(edgeRanksEmpty(Evaluate::pt1) && edgeRanksEmpty(Evaluate::pt2));

// Slider mobility from one occupancy byte per line: the line through the piece is
// gathered into a byte indexed by file (ranks, diagonals) or by rank (files).
struct LineTables {
    std::uint8_t mob[8][256];        // empty squares both ways from index i before a set bit or the end; bit i ignored
    std::uint64_t diag[64], anti[64]; // the a1-h8 and the h1-a8 direction lines through a square
    std::uint8_t diagEnds[64], antiEnds[64]; // files the line does not reach, set as blockers
    std::uint8_t bitCount[256];
    int fileTerm[256];               // doubled pawns and islands of a set of files with pawns, see pawn structure
    std::uint8_t shelterFiles[8];    // files a king on file x examines: x - 1 to x + 1, never the a-file
};

constexpr LineTables makeLineTables() {
    LineTables t{};
    for (int i = 0; i < 8; i++)
        for (int b = 0; b < 256; b++) {
            int n = 0;
            for (int j = i + 1; j < 8 && !((b >> j) & 1); j++)
                n++;
            for (int j = i - 1; j >= 0 && !((b >> j) & 1); j--)
                n++;
            t.mob[i][b] = std::uint8_t(n);
        }
    for (int sq = 0; sq < 64; sq++) {
        const int x = sq & 7, y = sq >> 3;
        int dFiles = 0, aFiles = 0;
        for (int k = -7; k <= 7; k++) {
            const int f = x + k;
            if (f < 0 || f > 7)
                continue;
            if (y + k >= 0 && y + k < 8) {
                t.diag[sq] |= 1ULL << (f + 8 * (y + k));
                dFiles |= 1 << f;
            }
            if (y - k >= 0 && y - k < 8) {
                t.anti[sq] |= 1ULL << (f + 8 * (y - k));
                aFiles |= 1 << f;
            }
        }
        t.diagEnds[sq] = std::uint8_t(~dFiles);
        t.antiEnds[sq] = std::uint8_t(~aFiles);
    }
    for (int m = 0; m < 256; m++) {
        int n = 0, islands = 0;
        for (int f = 0; f < 8; f++) {
            n += (m >> f) & 1;
            if (((m >> f) & 1) && (f == 0 || !((m >> (f - 1)) & 1)))
                islands++;
        }
        t.bitCount[m] = std::uint8_t(n);
        // Per side: -20 per doubled pawn (pawns - files) and -15 per island; the pawn count is added by the caller.
        t.fileTerm[m] = 20 * n - 15 * islands;
    }
    for (int x = 0; x < 8; x++)
        for (int f = std::max(x - 1, 1); f <= std::min(x + 1, 7); f++)
            t.shelterFiles[x] |= std::uint8_t(1 << f);
    return t;
}

constexpr LineTables lines = makeLineTables();

inline int rankMob(std::uint64_t occ, unsigned sq) { return lines.mob[sq & 7][(occ >> (sq & 56)) & 0xFF]; }

inline int fileMob(std::uint64_t occ, unsigned sq) {
    // Rank r of the file lands on bit 56 + r; no two partial products overlap.
    const std::uint64_t file = ((occ >> (sq & 7)) & fileA) * 0x0102040810204080ULL;
    return lines.mob[sq >> 3][file >> 56];
}

inline int diagMob(std::uint64_t occ, unsigned sq) {
    // One square per file, so the product's top byte is the line indexed by file.
    const int d = int(((occ & lines.diag[sq]) * fileA) >> 56) | lines.diagEnds[sq];
    const int a = int(((occ & lines.anti[sq]) * fileA) >> 56) | lines.antiEnds[sq];
    return lines.mob[sq & 7][d] + lines.mob[sq & 7][a];
}

inline int rookMob(std::uint64_t occ, unsigned sq) { return rankMob(occ, sq) + fileMob(occ, sq); }
inline int bishopMob(std::uint64_t occ, unsigned sq) { return diagMob(occ, sq); }

// Calls f(square) for every square of a set, lowest first.
template <typename F>
inline void forEachSquare(std::uint64_t set, F f) {
    for (; set != 0; set &= set - 1)
        f(unsigned(std::countr_zero(set)));  // unsigned: indexes with no sign extension
}

/** The files holding at least one square of the set, as a byte. */
inline int fileSet(std::uint64_t set) {
    set |= set >> 32;
    set |= set >> 16;
    set |= set >> 8;
    return int(set & 0xFF);
}

// Squares strictly below (south) or above (north) some square of the set, on its file.
inline std::uint64_t southFill(std::uint64_t set) {
    std::uint64_t s = set >> 8;
    s |= s >> 8;
    s |= s >> 16;
    return s | (s >> 32);
}

inline std::uint64_t northFill(std::uint64_t set) {
    std::uint64_t s = set << 8;
    s |= s << 8;
    s |= s << 16;
    return s | (s << 32);
}

inline std::uint64_t withNeighbourFiles(std::uint64_t set) {
    return set | ((set << 1) & ~fileA) | ((set >> 1) & ~fileH);
}

/**
 * Sum over a set of interpolate(m, x1, end[sq], x2, mid[sq]), each term truncated on
 * its own; flip is 56 for black pieces. Outside the blend range all terms read one table.
 */
template <int x1, int x2>
inline int blendSum(std::uint64_t set, int flip, int m, const BlendTable& t) {
    int s = 0;
    if (m < x1)
        forEachSquare(set, [&](unsigned sq) { s += t.end[sq ^ flip]; });
    else if (m > x2)
        forEachSquare(set, [&](unsigned sq) { s += t.mid[sq ^ flip]; });
    else
        forEachSquare(set, [&](unsigned sq) { s += t.end[sq ^ flip] + (m - x1) * t.span[sq ^ flip] / (x2 - x1); });
    return s;
}

/** The rook table entry times sixths / 6; six sixths, the usual case, need no division. */
inline int rookTableValue(unsigned i, int sixths) { return sixths == 6 ? rt1W.v[i] : rt1W.v[i] * sixths / 6; }

/** A rook's bonus: 25 on an open file, 12 on a half-open one, plus half its mobility. */
inline int rookFileBonus(std::uint64_t occ, unsigned sq, int ownFiles, int oppFiles) {
    const int x = sq & 7;
    int b = rookMob(occ, sq) / 2;
    if (!((ownFiles >> x) & 1))
        b += (oppFiles >> x) & 1 ? 12 : 25;
    return b;
}

constexpr int kpEndGame = rV;
constexpr int kpMidGame = qV + 2 * bV + 2 * rV;

inline int pawnRankSum(const std::int16_t (&t)[8][256], std::uint64_t set, int flip) {
    int s = 0;
    for (int y = 1; y <= 6; y++)
        s += t[y ^ (flip >> 3)][(set >> (8 * y)) & 0xFF];
    return s;
}

/** The pawn terms of one side: each blended value halved on its own. */
inline int pawnSum(std::uint64_t set, int flip, int m) {
    if (m < kpEndGame)
        return pawnRankSum(pawnRanks.end, set, flip);
    if (m > kpMidGame)
        return pawnRankSum(pawnRanks.mid, set, flip);
    int s = 0;
    forEachSquare(set, [&](unsigned sq) {
        const int i = sq ^ flip;
        s += (pawnBlend.end[i] + (m - kpEndGame) * pawnBlend.span[i] / (kpMidGame - kpEndGame)) / 2;
    });
    return s;
}

} // namespace

bool Evaluate::bishopOnDark(const Position& pos) {
    const std::uint64_t bishops = pos.pieceBB[Piece::WBISHOP] | pos.pieceBB[Piece::BBISHOP];
    if (bishops == 0)
        return false;
    return (darkSquares >> std::countr_zero(bishops)) & 1;  // the first in a1, b1, ..., h8 order
}

int Evaluate::dirMobility(const Position& pos, int x, int y, int dx, int dy) {
    int n = 0;
    x += dx;
    y += dy;
    while (x >= 0 && x < 8 && y >= 0 && y < 8 && pos.squares[Position::getSquare(x, y)] == Piece::EMPTY) {
        n++;
        x += dx;
        y += dy;
    }
    return n;
}

int Evaluate::rookMobility(const Position& pos, int x, int y) {
    return rookMob(pos.occupied(), Position::getSquare(x, y));
}

int Evaluate::bishopMobility(const Position& pos, int x, int y) {
    return bishopMob(pos.occupied(), Position::getSquare(x, y));
}

void Evaluate::computeMaterial(const Position& pos) {
    using P = Piece;
    wMtrlPawns = pieceValue[P::WPAWN] * pos.nPieces(P::WPAWN);
    bMtrlPawns = pieceValue[P::BPAWN] * pos.nPieces(P::BPAWN);
    wMtrl = pieceValue[P::WQUEEN] * pos.nPieces(P::WQUEEN) + pieceValue[P::WROOK] * pos.nPieces(P::WROOK) +
            pieceValue[P::WBISHOP] * pos.nPieces(P::WBISHOP) + pieceValue[P::WKNIGHT] * pos.nPieces(P::WKNIGHT) +
            wMtrlPawns;
    bMtrl = pieceValue[P::BQUEEN] * pos.nPieces(P::BQUEEN) + pieceValue[P::BROOK] * pos.nPieces(P::BROOK) +
            pieceValue[P::BBISHOP] * pos.nPieces(P::BBISHOP) + pieceValue[P::BKNIGHT] * pos.nPieces(P::BKNIGHT) +
            bMtrlPawns;
}

int Evaluate::material(const Position& pos, bool white) {
    computeMaterial(pos);
    return white ? wMtrl : bMtrl;
}

int Evaluate::evalPos(const Position& pos) {
    // 1. Material
    computeMaterial(pos);
    // 2. Positional terms
    int score = wMtrl - bMtrl;
    score += pieceSquareEval(pos);  // also sums the rook bonus and the bishops' mobility
    score += tradeBonus(pos);
    score += castleBonus(pos);
    score += computePawnStructure(pos);
    score += rookBonusSum;
    score += kingSafety(pos);
    // 3. Bishops, damped in opposite-coloured bishop endings
    score += bishopTerm(pos, score, bishopMobilitySum);
    // 4. End-game rules
    score = endGameEval(pos, score);
    // 5. Side to move's point of view
    return pos.whiteMove ? score : -score;
}

int Evaluate::pieceSquareEval(const Position& pos) {
    const auto& bb = pos.pieceBB;
    const std::uint64_t wPawnSet = bb[Piece::WPAWN], bPawnSet = bb[Piece::BPAWN];
    for (int x = 0; x < 8; x++) {
        const std::uint64_t w = wPawnSet & (fileA << x), b = bPawnSet & (fileA << x);
        // The product's top byte sums the file's eight bits.
        nPawns[0][x] = int(((w >> x) * fileA) >> 56);
        nPawns[1][x] = int(((b >> x) * fileA) >> 56);
        // A stop bit on the far rank stands for an empty file.
        firstPawn[0][x] = std::countr_zero(w | (1ULL << (56 + x))) >> 3;
        firstPawn[1][x] = (63 ^ std::countl_zero(b | (1ULL << x))) >> 3;
    }
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;
    const int wPawns = wMtrlPawns / pV;
    const int bPawns = bMtrlPawns / pV;
    constexpr int nEndGame = nV + 8 * pV;
    constexpr int nMidGame = qV + bV + 2 * rV + nV + 6 * pV;
    const std::uint64_t occ = pos.occupied();

    int score = 0;
    score += blendSum<kpEndGame, kpMidGame>(bb[Piece::WKING], whiteFlip, bNP, kingBlend);
    score -= blendSum<kpEndGame, kpMidGame>(bb[Piece::BKING], blackFlip, wNP, kingBlend);
    forEachSquare(bb[Piece::WQUEEN], [&](unsigned sq) { score += qt1W.v[sq] + rookMob(occ, sq) + bishopMob(occ, sq); });
    forEachSquare(bb[Piece::BQUEEN],
                  [&](unsigned sq) { score -= qt1W.v[sq ^ blackFlip] + rookMob(occ, sq) + bishopMob(occ, sq); });
    const int wRookPawns = std::min(bPawns, 6), bRookPawns = std::min(wPawns, 6);
    const int wFiles = fileSet(wPawnSet), bFiles = fileSet(bPawnSet);
    rookBonusSum = 0;
    forEachSquare(bb[Piece::WROOK], [&](unsigned sq) {
        score += rookTableValue(sq, wRookPawns);
        rookBonusSum += rookFileBonus(occ, sq, wFiles, bFiles);
    });
    forEachSquare(bb[Piece::BROOK], [&](unsigned sq) {
        score -= rookTableValue(sq ^ blackFlip, bRookPawns);
        rookBonusSum -= rookFileBonus(occ, sq, bFiles, wFiles);
    });
    bishopMobilitySum = 0;
    forEachSquare(bb[Piece::WBISHOP], [&](unsigned sq) {
        score += bt1W.v[sq];
        bishopMobilitySum += 2 * bishopMob(occ, sq);
    });
    forEachSquare(bb[Piece::BBISHOP], [&](unsigned sq) {
        score -= bt1W.v[sq ^ blackFlip];
        bishopMobilitySum -= 2 * bishopMob(occ, sq);
    });
    score += blendSum<nEndGame, nMidGame>(bb[Piece::WKNIGHT], whiteFlip, bMtrl, knightBlend);
    score -= blendSum<nEndGame, nMidGame>(bb[Piece::BKNIGHT], blackFlip, wMtrl, knightBlend);
    score += pawnSum(wPawnSet, whiteFlip, bNP);
    score -= pawnSum(bPawnSet, blackFlip, wNP);
    return score;
}

int Evaluate::tradeBonus(const Position&) const {
    const int delta = wMtrl - bMtrl;
    if (delta == 0)
        return 0;
    // The side ahead wants to keep its pawns and to trade the opponent's material.
    const int aheadPawns = delta > 0 ? wMtrlPawns : bMtrlPawns;
    const int behindMtrl = delta > 0 ? bMtrl : wMtrl;
    const int a = interpolate(aheadPawns, 0, -30 * delta / 100, 6 * pV, 0);
    const int b = interpolate(behindMtrl, 0, 30 * delta / 100, qV + 2 * rV + 2 * bV + 2 * nV, 0);
    return a + b;
}

int Evaluate::castleBonus(const Position& pos) const {
    // Without rights both distances are 100 and the two quotients cancel.
    if (pos.castleMask == 0)
        return 0;
    const int bNP = bMtrl - bMtrlPawns;
    // Table gain of castling short: king e1->g1 plus rook h1->f1.
    const int k = interpolate(bNP, rV, kt2[7][6] - kt2[7][4], qV + 2 * bV + 2 * rV, kt1[7][6] - kt1[7][4]) +
                  rt1[7][5] - rt1[7][7];
    if (k <= 0)
        return 0;

    const std::uint64_t occ = pos.occupied();
    auto occupied = [occ](unsigned sq) { return int((occ >> sq) & 1); };
    int wKside = pos.h1Castle() ? 2 + occupied(5) + occupied(6) : 100;
    int wQside = pos.a1Castle() ? 2 + occupied(3) + occupied(2) + occupied(1) : 100;
    int bKside = pos.h8Castle() ? 2 + occupied(61) + occupied(62) : 100;
    int bQside = pos.a8Castle() ? 2 + occupied(59) + occupied(58) + occupied(57) : 100;
    const int wd = std::min(wKside, wQside);
    const int bd = std::min(bKside, bQside);
    return k / wd - k / bd;
}

int Evaluate::computePawnStructure(const Position& pos) const {
    const std::uint64_t wPawnSet = pos.pieceBB[Piece::WPAWN], bPawnSet = pos.pieceBB[Piece::BPAWN];

    // 1. Doubled pawns (pawns minus files with pawns) and 2. pawn islands
    int score = -20 * (pos.nPieces(Piece::WPAWN) - pos.nPieces(Piece::BPAWN)) + lines.fileTerm[fileSet(wPawnSet)] -
                lines.fileTerm[fileSet(bPawnSet)];

    // 3. Passed pawns: only the most advanced pawn of each colour per file (ranks 2 to 7),
    // passed when no enemy pawn stands ahead of it on its own or a neighbouring file. One
    // fill finds both, for White: the squares south of an own inner pawn, or south of an
    // enemy pawn or of the squares beside it.
    const std::uint64_t wInner = wPawnSet & innerRanks, bInner = bPawnSet & innerRanks;
    const std::uint64_t wPassed = wInner & ~southFill(wInner | withNeighbourFiles(bPawnSet));
    const std::uint64_t bPassed = bInner & ~northFill(bInner | withNeighbourFiles(wPawnSet));
    int wSum = 0, bSum = 0;
    if (wPassed != 0) {
        const std::uint64_t guarded = ((wPawnSet << 9) & ~fileA) | ((wPawnSet << 7) & ~fileH);
        forEachSquare(wPassed, [&](unsigned sq) { wSum += ((guarded >> sq) & 1 ? 35 : 20) + 4 * (sq >> 3); });
    }
    if (bPassed != 0) {
        const std::uint64_t guarded = ((bPawnSet >> 9) & ~fileH) | ((bPawnSet >> 7) & ~fileA);
        forEachSquare(bPassed, [&](unsigned sq) { bSum += ((guarded >> sq) & 1 ? 35 : 20) + 4 * (7 - (sq >> 3)); });
    }
    // Passed pawns count double against a side without pieces.
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;
    const int wP = interpolate(bNP, 0, 2 * wSum, qV + rV, wSum);
    const int bP = interpolate(wNP, 0, 2 * bSum, qV + rV, bSum);
    return score + wP - bP;
}

int Evaluate::rookBonus(const Position& pos) const {
    const std::uint64_t occ = pos.occupied();
    const int wFiles = fileSet(pos.pieceBB[Piece::WPAWN]), bFiles = fileSet(pos.pieceBB[Piece::BPAWN]);
    int score = 0;
    forEachSquare(pos.pieceBB[Piece::WROOK], [&](unsigned sq) { score += rookFileBonus(occ, sq, wFiles, bFiles); });
    forEachSquare(pos.pieceBB[Piece::BROOK], [&](unsigned sq) { score -= rookFileBonus(occ, sq, bFiles, wFiles); });
    return score;
}

int Evaluate::kingSafety(const Position& pos) const {
    constexpr int minM = rV + bV;
    constexpr int maxM = qV + 2 * rV + 2 * bV + 2 * nV;
    const int wNP = wMtrl - wMtrlPawns, bNP = bMtrl - bMtrlPawns;
    const std::uint64_t wPawnSet = pos.pieceBB[Piece::WPAWN], bPawnSet = pos.pieceBB[Piece::BPAWN];

    // The pawns of one rank on the examined files, counted.
    auto count = [](std::uint64_t pawns, int rank, int files) {
        return int(lines.bitCount[(pawns >> (8 * rank)) & files]);
    };
    auto term = [&](int m, int kSq, bool white) {
        const int ky = kSq >> 3;
        int shelter = 0, open = 0;
        if (white ? ky <= 1 : ky >= 6) {
            const std::uint64_t own = white ? wPawnSet : bPawnSet, enemy = white ? bPawnSet : wPawnSet;
            const int r1 = white ? 1 : 6, r2 = white ? 2 : 5, r3 = white ? 3 : 4;
            const int files = lines.shelterFiles[kSq & 7];
            shelter = 2 * count(own, r1, files) + count(own, r2, files) - 2 * count(enemy, r1, files) -
                      2 * count(enemy, r2, files) - count(enemy, r3, files);
            open = lines.bitCount[files & ~fileSet(enemy)];
        }
        shelter = std::min(shelter, 6);
        int t = 15 * shelter - 20 * open - 90;
        if (m <= maxM)
            t = (m - minM) * t / (maxM - minM);
        return t;
    };
    int score = 0;
    if (wNP > minM)
        score += term(wNP, pos.wKingSq, true);
    if (bNP > minM)
        score -= term(bNP, pos.bKingSq, false);
    return score;
}

int Evaluate::bishopEval(const Position& pos, int score) const {
    const std::uint64_t occ = pos.occupied();
    int mobility = 0;
    forEachSquare(pos.pieceBB[Piece::WBISHOP], [&](unsigned sq) { mobility += 2 * bishopMob(occ, sq); });
    forEachSquare(pos.pieceBB[Piece::BBISHOP], [&](unsigned sq) { mobility -= 2 * bishopMob(occ, sq); });
    return bishopTerm(pos, score, mobility);
}

int Evaluate::bishopTerm(const Position& pos, int score, int mobility) const {
    const std::uint64_t wBishops = pos.pieceBB[Piece::WBISHOP], bBishops = pos.pieceBB[Piece::BBISHOP];
    int result = mobility;
    const bool wDark = (wBishops & darkSquares) != 0, wLight = (wBishops & ~darkSquares) != 0;
    const bool bDark = (bBishops & darkSquares) != 0, bLight = (bBishops & ~darkSquares) != 0;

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
