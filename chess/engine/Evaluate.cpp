#include "chess/engine/Evaluate.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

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

constexpr SquareTable whiteView(const int (&t)[8][8]) {
    SquareTable s{};
    for (int sq = 0; sq < 64; sq++)
        s.v[sq] = t[7 - (sq >> 3)][sq & 7];
    return s;
}

constexpr int whiteFlip = 0, blackFlip = 56;

// The king and pawn tables blend by the opponent's non-pawn material, the knight table by the
// opponent's whole material. Piece values are multiples of 200 and pawns of 100, so each blend
// takes only a few distinct steps; the tables below hold every step, each entry truncated on
// its own as the blend itself truncates.
constexpr int kpEndGame = rV;
constexpr int kpMidGame = qV + 2 * bV + 2 * rV;
constexpr int kpStep = 200;
constexpr int kpLevels = (kpMidGame - kpEndGame) / kpStep + 1;
constexpr int nEndGame = nV + 8 * pV;
constexpr int nMidGame = qV + bV + 2 * rV + nV + 6 * pV;
constexpr int nStep = pV;
constexpr int nLevels = (nMidGame - nEndGame) / nStep + 1;
static_assert(qV % kpStep == 0 && rV % kpStep == 0 && bV % kpStep == 0 && nV % kpStep == 0);
static_assert(kpEndGame % kpStep == 0 && kpMidGame % kpStep == 0);
static_assert(pV % nStep == 0 && nEndGame % nStep == 0 && nMidGame % nStep == 0 && kpStep % nStep == 0);

// The step of a blend by material: 0 at or below the end-game limit, the last step at or above
// the middle game. Looked up by material / 4 (a divisor of both steps) below the middle-game limit.
constexpr int levelGrain = 4;
static_assert(kpStep % levelGrain == 0 && nStep % levelGrain == 0 && kpMidGame % levelGrain == 0 &&
              nMidGame % levelGrain == 0);

template <int x1, int x2, int step>
struct LevelIndex {
    std::uint8_t v[x2 / levelGrain + 1];
};

template <int x1, int x2, int step>
constexpr LevelIndex<x1, x2, step> makeLevelIndex() {
    LevelIndex<x1, x2, step> t{};
    for (int i = 0; i <= x2 / levelGrain; i++)
        t.v[i] = std::uint8_t(std::clamp((i * levelGrain - x1) / step, 0, (x2 - x1) / step));
    return t;
}

constexpr auto kpLevelIndex = makeLevelIndex<kpEndGame, kpMidGame, kpStep>();
constexpr auto nLevelIndex = makeLevelIndex<nEndGame, nMidGame, nStep>();

inline int kpLevel(int nonPawns) {
    return kpLevelIndex.v[unsigned(std::min(nonPawns, kpMidGame)) / levelGrain];
}
inline int nLevel(int material) {
    return nLevelIndex.v[unsigned(std::min(material, nMidGame)) / levelGrain];
}

template <int levels>
struct LevelTable {
    int v[levels][64];
};

template <int levels>
constexpr LevelTable<levels> levelView(const int (&mid)[8][8], const int (&end)[8][8], int x1, int x2, int step) {
    const SquareTable m = whiteView(mid), e = whiteView(end);
    LevelTable<levels> t{};
    for (int l = 0; l < levels; l++)
        for (int sq = 0; sq < 64; sq++)
            t.v[l][sq] = Evaluate::interpolate(x1 + l * step, x1, e.v[sq], x2, m.v[sq]);
    return t;
}

constexpr auto kingLevels = levelView<kpLevels>(Evaluate::kt1, Evaluate::kt2, kpEndGame, kpMidGame, kpStep);
constexpr auto knightLevels = levelView<nLevels>(Evaluate::nt1, Evaluate::nt2, nEndGame, nMidGame, nStep);
constexpr SquareTable bt1W = whiteView(Evaluate::bt1), qt1W = whiteView(Evaluate::qt1);

// The rook table scaled by the opponent's pawns: entry [p][sq] is rt1 * p / 6 for p = min(pawns, 6).
struct RookTables {
    int v[7][64];
};

constexpr RookTables makeRookTables() {
    const SquareTable r = whiteView(Evaluate::rt1);
    RookTables t{};
    for (int p = 0; p <= 6; p++)
        for (int sq = 0; sq < 64; sq++)
            t.v[p][sq] = r.v[sq] * p / 6;
    return t;
}

constexpr RookTables rookTables = makeRookTables();

// The pawn table's halved entries at each blend step, summed over a rank's byte of files as
// white pawns on rank y read them; black pawns on rank y read rank 7 - y. The edge rows are empty.
struct PawnRankTables {
    std::int16_t v[kpLevels][8][256];
};

constexpr PawnRankTables makePawnRankTables() {
    const auto pawn = levelView<kpLevels>(Evaluate::pt1, Evaluate::pt2, kpEndGame, kpMidGame, kpStep);
    PawnRankTables t{};
    for (int l = 0; l < kpLevels; l++)
        for (int y = 1; y < 7; y++)
            for (int b = 0; b < 256; b++)
                for (int x = 0; x < 8; x++)
                    if ((b >> x) & 1)
                        t.v[l][y][b] += std::int16_t(pawn.v[l][x + 8 * y] / 2);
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

// The castling term of one side, k / d, at each step of the king blend. k is the table gain of
// castling short (king e1->g1 plus rook h1->f1), nothing when not positive; d the side's distance
// to castling. Indexed by the queenside right (bit 0), the kingside right (bit 1) and the
// occupied squares from the b- to the g-file of the home rank (bits 2 to 7, the king's e-file
// unused).
struct CastleShares {
    std::int8_t v[kpLevels][256];
};

constexpr int castleGain(int level) {
    return Evaluate::interpolate(kpEndGame + level * kpStep, kpEndGame, Evaluate::kt2[7][6] - Evaluate::kt2[7][4],
                                 kpMidGame, Evaluate::kt1[7][6] - Evaluate::kt1[7][4]) +
           Evaluate::rt1[7][5] - Evaluate::rt1[7][7];
}

constexpr CastleShares makeCastleShares() {
    CastleShares t{};
    for (int l = 0; l < kpLevels; l++) {
        const int k = castleGain(l);
        for (int i = 0; i < 256; i++) {
            auto occupied = [i](int file) { return (i >> (file + 1)) & 1; };  // b-file at bit 2
            const int kside = (i & 2) ? 2 + occupied(5) + occupied(6) : 100;
            const int qside = (i & 1) ? 2 + occupied(3) + occupied(2) + occupied(1) : 100;
            t.v[l][i] = std::int8_t(k <= 0 ? 0 : k / std::min(kside, qside));
        }
    }
    return t;
}

constexpr CastleShares castleShares = makeCastleShares();
static_assert(Position::A1_CASTLE == 0 && Position::H1_CASTLE == 1 && Position::A8_CASTLE == 2 &&
              Position::H8_CASTLE == 3);

// Slider mobility from one byte of empty squares per line: the line through the piece is
// gathered into a byte indexed by file (ranks, diagonals) or by rank (files).
struct LineTables {
    // [b][i]: set bits of b both ways from bit i before a clear bit or the end, bit i ignored. The
    // byte indexes the rows, so one address sum serves a piece's lines through the same bit.
    std::uint8_t mob[256][8];
    std::uint64_t diag[64], anti[64];  // the board's diagonals through a square, kept beside mob
    std::uint8_t bitCount[256];
    int fileTerm[256];             // doubled pawns and islands of a set of files with pawns, see pawn structure
    std::uint8_t shelterFiles[8];  // files a king on file x examines: x - 1 to x + 1, never the a-file
};

constexpr LineTables makeLineTables() {
    LineTables t{};
    for (int i = 0; i < 8; i++)
        for (int b = 0; b < 256; b++) {
            int n = 0;
            for (int j = i + 1; j < 8 && ((b >> j) & 1); j++)
                n++;
            for (int j = i - 1; j >= 0 && ((b >> j) & 1); j--)
                n++;
            t.mob[b][i] = std::uint8_t(n);
        }
    for (int sq = 0; sq < 64; sq++) {
        t.diag[sq] = lineTables.diag[sq];
        t.anti[sq] = lineTables.anti[sq];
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

// The empty squares, also file by file (bit x * 8 + y), so that a rank or a file is one byte of
// either set; the bytes are read in place.
static_assert(std::endian::native == std::endian::little, "a set's byte y is its rank y");

struct Empties {
    explicit Empties(const Position& pos)
        : squares(pos.pieceBB[Piece::EMPTY]),
          ranks(reinterpret_cast<const unsigned char*>(&pos.pieceBB[Piece::EMPTY])) {
        const std::uint64_t byFile = ~(pos.sideByFile[0] | pos.sideByFile[1]);
        std::memcpy(files, &byFile, sizeof files);
    }
    std::uint64_t squares;
    const unsigned char* ranks;
    unsigned char files[8];
};

inline int rankMob(const Empties& e, unsigned sq) {
    return lines.mob[e.ranks[sq >> 3]][sq & 7];
}
inline int fileMob(const Empties& e, unsigned sq) {
    return lines.mob[e.files[sq & 7]][sq >> 3];
}

inline int diagMob(const Empties& e, unsigned sq) {
    // One square per file, so the product's top byte is the line indexed by file; the files the
    // line does not reach read as occupied, and the piece's own file is not looked at.
    const int d = int(((e.squares & lines.diag[sq]) * fileA) >> 56);
    const int a = int(((e.squares & lines.anti[sq]) * fileA) >> 56);
    return lines.mob[d][sq & 7] + lines.mob[a][sq & 7];
}

inline int rookMob(const Empties& e, unsigned sq) {
    return rankMob(e, sq) + fileMob(e, sq);
}
inline int bishopMob(const Empties& e, unsigned sq) {
    return diagMob(e, sq);
}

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

/** Sum of a level table's entries over a set; flip is 56 for black pieces. */
inline int levelSum(std::uint64_t set, int flip, const int (&t)[64]) {
    int s = 0;
    forEachSquare(set, [&](unsigned sq) { s += t[sq ^ flip]; });
    return s;
}

/** A rook's bonus: 25 on an open file, 12 on a half-open one, plus half its mobility. */
inline int rookFileBonus(const Empties& empty, unsigned sq, int ownFiles, int oppFiles) {
    const int x = sq & 7;
    int b = rookMob(empty, sq) / 2;
    if (!((ownFiles >> x) & 1))
        b += (oppFiles >> x) & 1 ? 12 : 25;
    return b;
}

/** The pawn table terms of one side at a blend step, each blended value halved on its own. */
inline int pawnSum(std::uint64_t set, int flip, int level) {
    const auto& t = pawnRanks.v[level];
    int s = 0;
    for (int y = 1; y <= 6; y++)
        s += t[y ^ (flip >> 3)][(set >> (8 * y)) & 0xFF];
    return s;
}

/**
 * Doubled pawns and pawn islands, White's minus Black's, from each side's pawn count (the
 * position's, since this build has no popcount instruction) and its files with pawns.
 */
inline int structureTerm(int wCount, int bCount, int wFiles, int bFiles) {
    // Doubled pawns are pawns minus files with pawns.
    return -20 * (wCount - bCount) + lines.fileTerm[wFiles] - lines.fileTerm[bFiles];
}

/**
 * The passed-pawn sums before scaling. Only the most advanced pawn of each colour per file
 * (ranks 2 to 7) counts, passed when no enemy pawn stands ahead of it on its own or a
 * neighbouring file. One fill finds both, for White: the squares south of an own inner pawn,
 * or south of an enemy pawn or of the squares beside it.
 */
inline void passedSums(std::uint64_t wPawnSet, std::uint64_t bPawnSet, int& wSum, int& bSum) {
    const std::uint64_t wInner = wPawnSet & innerRanks, bInner = bPawnSet & innerRanks;
    const std::uint64_t wPassed = wInner & ~southFill(wInner | withNeighbourFiles(bPawnSet));
    const std::uint64_t bPassed = bInner & ~northFill(bInner | withNeighbourFiles(wPawnSet));
    wSum = 0;
    bSum = 0;
    if (wPassed != 0) {
        const std::uint64_t guarded = ((wPawnSet << 9) & ~fileA) | ((wPawnSet << 7) & ~fileH);
        forEachSquare(wPassed, [&](unsigned sq) { wSum += ((guarded >> sq) & 1 ? 35 : 20) + 4 * (sq >> 3); });
    }
    if (bPassed != 0) {
        const std::uint64_t guarded = ((bPawnSet >> 9) & ~fileH) | ((bPawnSet >> 7) & ~fileA);
        forEachSquare(bPassed, [&](unsigned sq) { bSum += ((guarded >> sq) & 1 ? 35 : 20) + 4 * (7 - (sq >> 3)); });
    }
}

constexpr int kingSafetyMin = rV + bV;
constexpr int kingSafetyMax = qV + 2 * rV + 2 * bV + 2 * nV;
constexpr int kingAway = -90;  // a king off its first two ranks: no shelter, no open files

/** The shelter term of a king on file kx of its first two ranks, before scaling. */
inline int shelterTerm(std::uint64_t own, std::uint64_t enemy, int kx, bool white) {
    // The pawns of one rank on the examined files, counted.
    const int files = lines.shelterFiles[kx];
    auto count = [files](std::uint64_t pawns, int rank) { return int(lines.bitCount[(pawns >> (8 * rank)) & files]); };
    const int r1 = white ? 1 : 6, r2 = white ? 2 : 5, r3 = white ? 3 : 4;
    const int shelter =
        2 * count(own, r1) + count(own, r2) - 2 * count(enemy, r1) - 2 * count(enemy, r2) - count(enemy, r3);
    const int open = lines.bitCount[files & ~fileSet(enemy)];
    return 15 * std::min(shelter, 6) - 20 * open + kingAway;
}

}  // namespace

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
    return rookMob(Empties(pos), Position::getSquare(x, y));
}

int Evaluate::bishopMobility(const Position& pos, int x, int y) {
    return bishopMob(Empties(pos), Position::getSquare(x, y));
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
    // The pawn entry is the likeliest cache miss and needs nothing else: found first, it loads
    // while the material is summed.
    PawnTerms& pe = pawnTerms(pos);
    // The sliders' table terms and mobility (the rook bonus and the bishops' mobility included)
    // need no material sum, and go first while few values are live: their loops need many registers.
    int score = sliderTerms<true>(pos, pe);
    // 1. Material
    computeMaterial(pos);
    const Material m = sums();
    const MaterialTerms& mt = materialTerms(m);
    // 2. Positional terms
    score += m.w - m.b;
    score += kingKnightPawnTerms(pos, mt, pe);
    score += mt.trade;
    score += castleTerm(pos, mt.wKingLevel);
    score += pawnStructureTerm(m, pe.structure, pe.passed[0], pe.passed[1]);
    score += kingSafetyTerm(pos, m, [&pe](bool white, int kx) {
        const int side = white ? 0 : 1;
        if (pe.shelterFile[side] != kx) [[unlikely]] {
            pe.shelter[side] = std::int16_t(shelterTerm(pe.pawns[side], pe.pawns[1 - side], kx, white));
            pe.shelterFile[side] = std::int8_t(kx);
        }
        return int(pe.shelter[side]);
    });
    // 3. Bishops, damped in opposite-coloured bishop endings. Their mobility is in score already;
    // the damping halves score and the bishop term together, so where it sits makes no difference.
    score += bishopTerm(pos, m, score, 0);
    // 4. End-game rules
    score = endGameTerm(pos, m, score);
    // 5. Side to move's point of view, without a branch: the side alternates along every line
    return score * (2 * int(pos.whiteMove) - 1);
}

const Evaluate::MaterialTerms& Evaluate::materialTerms(Material m) {
    // The four sums packed into one exact key: even 64 queens or pawns of a colour fit their
    // fields, and no key has its top bits set as the empty entries do.
    constexpr int sumBits = 17, pawnSumBits = 13;
    static_assert(64 * qV < (1 << sumBits) && 64 * pV < (1 << pawnSumBits) && 2 * (sumBits + pawnSumBits) < 64);
    const std::uint64_t key = std::uint64_t(m.w) | std::uint64_t(m.b) << sumBits |
                              std::uint64_t(m.wPawns) << (2 * sumBits) |
                              std::uint64_t(m.bPawns) << (2 * sumBits + pawnSumBits);
    MaterialTerms& e = materialCache[(key * 0x9E3779B97F4A7C15ULL) >> (64 - materialCacheBits)];
    if (e.sums != key) [[unlikely]] {
        e.sums = key;
        e.trade = tradeTerm(m);
        e.wKingLevel = std::uint8_t(kpLevel(m.bNP()));
        e.bKingLevel = std::uint8_t(kpLevel(m.wNP()));
        e.wKnightLevel = std::uint8_t(nLevel(m.b));
        e.bKnightLevel = std::uint8_t(nLevel(m.w));
    }
    return e;
}

Evaluate::PawnTerms& Evaluate::pawnTerms(const Position& pos) {
    const std::uint64_t w = pos.pieceBB[Piece::WPAWN], b = pos.pieceBB[Piece::BPAWN];
    const std::uint64_t index = ((w * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL)) >> (64 - pawnCacheBits);
    assert(index < pawnCache.size());
    PawnTerms& e = pawnCache[index];
    if (e.pawns[0] != w || e.pawns[1] != b) [[unlikely]]
        fillPawnTerms(e, w, b, pos.nPieces(Piece::WPAWN), pos.nPieces(Piece::BPAWN));
    nPawns = e.nPawns;
    firstPawn = e.firstPawn;
    return e;
}

void Evaluate::fillPawnTerms(PawnTerms& e, std::uint64_t wPawnSet, std::uint64_t bPawnSet, int wCount, int bCount) {
    e.pawns[0] = wPawnSet;
    e.pawns[1] = bPawnSet;
    for (int x = 0; x < 8; x++) {
        const std::uint64_t w = wPawnSet & (fileA << x), b = bPawnSet & (fileA << x);
        // The product's top byte sums the file's eight bits.
        e.nPawns[0][x] = int(((w >> x) * fileA) >> 56);
        e.nPawns[1][x] = int(((b >> x) * fileA) >> 56);
        // A stop bit on the far rank stands for an empty file.
        e.firstPawn[0][x] = std::countr_zero(w | (1ULL << (56 + x))) >> 3;
        e.firstPawn[1][x] = (63 ^ std::countl_zero(b | (1ULL << x))) >> 3;
    }
    e.files[0] = std::uint8_t(fileSet(wPawnSet));
    e.files[1] = std::uint8_t(fileSet(bPawnSet));
    e.structure = structureTerm(wCount, bCount, e.files[0], e.files[1]);
    passedSums(wPawnSet, bPawnSet, e.passed[0], e.passed[1]);
    e.psqLevel[0] = e.psqLevel[1] = -1;
    e.shelterFile[0] = e.shelterFile[1] = -1;
}

int Evaluate::pieceSquareEval(const Position& pos) {
    PawnTerms& pe = pawnTerms(pos);
    return sliderTerms<false>(pos, pe) + kingKnightPawnTerms(pos, materialTerms(sums()), pe);
}

template <bool withMobility>
[[gnu::always_inline]] inline int Evaluate::sliderTerms(const Position& pos, const PawnTerms& pe) {
    const auto& bb = pos.pieceBB;
    const Empties empty(pos);

    int score = 0;
    forEachSquare(bb[Piece::WQUEEN],
                  [&](unsigned sq) { score += qt1W.v[sq] + rookMob(empty, sq) + bishopMob(empty, sq); });
    forEachSquare(bb[Piece::BQUEEN],
                  [&](unsigned sq) { score -= qt1W.v[sq ^ blackFlip] + rookMob(empty, sq) + bishopMob(empty, sq); });
    // The rook table's row, min(opponent's pawns, 6), from the counts: no material sum is needed yet.
    const auto& wRookTable = rookTables.v[std::min(pos.nPieces(Piece::BPAWN), 6)];
    const auto& bRookTable = rookTables.v[std::min(pos.nPieces(Piece::WPAWN), 6)];
    const int wFiles = pe.files[0], bFiles = pe.files[1];
    forEachSquare(bb[Piece::WROOK], [&](unsigned sq) {
        score += wRookTable[sq];
        if constexpr (withMobility)
            score += rookFileBonus(empty, sq, wFiles, bFiles);
    });
    forEachSquare(bb[Piece::BROOK], [&](unsigned sq) {
        score -= bRookTable[sq ^ blackFlip];
        if constexpr (withMobility)
            score -= rookFileBonus(empty, sq, bFiles, wFiles);
    });
    forEachSquare(bb[Piece::WBISHOP], [&](unsigned sq) {
        score += bt1W.v[sq];
        if constexpr (withMobility)
            score += 2 * bishopMob(empty, sq);
    });
    forEachSquare(bb[Piece::BBISHOP], [&](unsigned sq) {
        score -= bt1W.v[sq ^ blackFlip];
        if constexpr (withMobility)
            score -= 2 * bishopMob(empty, sq);
    });
    return score;
}

[[gnu::always_inline]] inline int Evaluate::kingKnightPawnTerms(const Position& pos, const MaterialTerms& mt,
                                                                PawnTerms& pe) {
    const auto& bb = pos.pieceBB;
    int score = 0;
    const int wLevel = mt.wKingLevel, bLevel = mt.bKingLevel;
    // One king a side is the rule; a board built square by square may hold more.
    if (pos.nPieces(Piece::WKING) == 1 && pos.nPieces(Piece::BKING) == 1) [[likely]] {
        score += kingLevels.v[wLevel][pos.wKingSq] - kingLevels.v[bLevel][pos.bKingSq ^ blackFlip];
    } else {
        score += levelSum(bb[Piece::WKING], whiteFlip, kingLevels.v[wLevel]);
        score -= levelSum(bb[Piece::BKING], blackFlip, kingLevels.v[bLevel]);
    }
    score += levelSum(bb[Piece::WKNIGHT], whiteFlip, knightLevels.v[mt.wKnightLevel]);
    score -= levelSum(bb[Piece::BKNIGHT], blackFlip, knightLevels.v[mt.bKnightLevel]);
    if (pe.psqLevel[0] != wLevel) [[unlikely]] {
        pe.psq[0] = pawnSum(pe.pawns[0], whiteFlip, wLevel);
        pe.psqLevel[0] = std::int8_t(wLevel);
    }
    if (pe.psqLevel[1] != bLevel) [[unlikely]] {
        pe.psq[1] = pawnSum(pe.pawns[1], blackFlip, bLevel);
        pe.psqLevel[1] = std::int8_t(bLevel);
    }
    return score + pe.psq[0] - pe.psq[1];
}

int Evaluate::tradeBonus(const Position&) const {
    return tradeTerm(sums());
}

int Evaluate::tradeTerm(Material m) {
    const int delta = m.w - m.b;
    if (delta == 0)
        return 0;
    // The side ahead wants to keep its pawns and to trade the opponent's material.
    const int aheadPawns = delta > 0 ? m.wPawns : m.bPawns;
    const int behindMtrl = delta > 0 ? m.b : m.w;
    const int bonus = 30 * delta / 100;  // -30 * delta / 100 is its negation, truncating toward zero too
    const int a = interpolate(aheadPawns, 0, -bonus, 6 * pV, 0);
    const int b = interpolate(behindMtrl, 0, bonus, qV + 2 * rV + 2 * bV + 2 * nV, 0);
    return a + b;
}

int Evaluate::castleBonus(const Position& pos) const {
    return castleTerm(pos, kpLevel(bMtrl - bMtrlPawns));
}

int Evaluate::castleTerm(const Position& pos, int level) {
    // Without rights both distances are 100 and the two quotients cancel.
    if (pos.castleMask == 0)
        return 0;
    if (pos.isChess960()) [[unlikely]]
        return castleTerm960(pos, level);
    // Each side's rights and the squares between its king and rooks, as castleShares indexes them.
    const std::uint64_t occ = pos.occupied();
    const auto& share = castleShares.v[level];
    const unsigned w = (pos.castleMask & 3) | (unsigned(occ << 1) & 0xFC);
    const unsigned b = ((pos.castleMask >> 2) & 3) | (unsigned(occ >> 55) & 0xFC);
    return share[w] - share[b];
}

int Evaluate::castleTerm960(const Position& pos, int level) {
    // As in standard chess, with the distance counted on the squares each wing needs empty;
    // where king and rooks start as in standard chess, that gives the same values.
    const int k = castleGain(level);
    if (k <= 0)
        return 0;
    const std::uint64_t occ = pos.occupied();
    auto share = [&](bool white) {
        int d = 100;
        for (int rights = pos.castleMask & Castling::sideRights(white); rights != 0; rights &= rights - 1) {
            const Castling::Wing& w = pos.castling.wing(std::countr_zero(unsigned(rights)));
            d = std::min(d, 2 + std::popcount(occ & w.mustBeEmpty));
        }
        return k / d;
    };
    return share(true) - share(false);
}

int Evaluate::computePawnStructure(const Position& pos) const {
    const std::uint64_t wPawnSet = pos.pieceBB[Piece::WPAWN], bPawnSet = pos.pieceBB[Piece::BPAWN];
    int wSum, bSum;
    passedSums(wPawnSet, bPawnSet, wSum, bSum);
    return pawnStructureTerm(
        sums(),
        structureTerm(pos.nPieces(Piece::WPAWN), pos.nPieces(Piece::BPAWN), fileSet(wPawnSet), fileSet(bPawnSet)), wSum,
        bSum);
}

int Evaluate::pawnStructureTerm(Material m, int structure, int wPassed, int bPassed) {
    // Passed pawns count double against a side without pieces.
    const int wNP = m.wNP();
    const int bNP = m.bNP();
    // Mostly the opponent keeps more than a queen and a rook, where the blend ends at the plain sum.
    auto scaled = [](int oppNonPawns, int sum) {
        if (oppNonPawns > qV + rV) [[likely]]
            return sum;
        return interpolate(oppNonPawns, 0, 2 * sum, qV + rV, sum);
    };
    return structure + scaled(bNP, wPassed) - scaled(wNP, bPassed);
}

int Evaluate::rookBonus(const Position& pos) const {
    const Empties empty(pos);
    const int wFiles = fileSet(pos.pieceBB[Piece::WPAWN]), bFiles = fileSet(pos.pieceBB[Piece::BPAWN]);
    int score = 0;
    forEachSquare(pos.pieceBB[Piece::WROOK], [&](unsigned sq) { score += rookFileBonus(empty, sq, wFiles, bFiles); });
    forEachSquare(pos.pieceBB[Piece::BROOK], [&](unsigned sq) { score -= rookFileBonus(empty, sq, bFiles, wFiles); });
    return score;
}

int Evaluate::kingSafety(const Position& pos) const {
    return kingSafetyTerm(pos, sums(), [&pos](bool white, int kx) {
        return shelterTerm(pos.pieceBB[white ? Piece::WPAWN : Piece::BPAWN],
                           pos.pieceBB[white ? Piece::BPAWN : Piece::WPAWN], kx, white);
    });
}

/** shelter(white, kx) gives the unscaled term of a king on file kx of its first two ranks. */
template <typename Shelter>
int Evaluate::kingSafetyTerm(const Position& pos, Material m, Shelter shelter) {
    const int wNP = m.wNP(), bNP = m.bNP();
    // The usual case first on each test: pieces on, the king at home, the scale still running.
    auto scaled = [](int m, int t) {
        if (m <= kingSafetyMax) [[likely]]
            return (m - kingSafetyMin) * t / (kingSafetyMax - kingSafetyMin);
        return t;
    };
    auto term = [&shelter](bool white, int kingSq) {
        if (white ? kingSq >> 3 <= 1 : kingSq >> 3 >= 6) [[likely]]
            return shelter(white, kingSq & 7);
        return kingAway;
    };
    int score = 0;
    if (wNP > kingSafetyMin) [[likely]]
        score += scaled(wNP, term(true, pos.wKingSq));
    if (bNP > kingSafetyMin) [[likely]]
        score -= scaled(bNP, term(false, pos.bKingSq));
    return score;
}

int Evaluate::bishopEval(const Position& pos, int score) const {
    const Empties empty(pos);
    int mobility = 0;
    forEachSquare(pos.pieceBB[Piece::WBISHOP], [&](unsigned sq) { mobility += 2 * bishopMob(empty, sq); });
    forEachSquare(pos.pieceBB[Piece::BBISHOP], [&](unsigned sq) { mobility -= 2 * bishopMob(empty, sq); });
    return bishopTerm(pos, sums(), score, mobility);
}

int Evaluate::bishopTerm(const Position& pos, Material m, int score, int mobility) {
    const std::uint64_t wBishops = pos.pieceBB[Piece::WBISHOP], bBishops = pos.pieceBB[Piece::BBISHOP];
    int result = mobility;
    const bool wDark = (wBishops & darkSquares) != 0, wLight = (wBishops & ~darkSquares) != 0;
    const bool bDark = (bBishops & darkSquares) != 0, bLight = (bBishops & ~darkSquares) != 0;

    // Bishop pair
    if (wDark && wLight)
        result += 36 - 2 * pos.nPieces(Piece::WPAWN);
    if (bDark && bLight)
        result -= 36 - 2 * pos.nPieces(Piece::BPAWN);

    // Opposite-coloured bishops: drawish, the more so the fewer other pieces remain. One test of
    // the three conditions, as they are seldom all met.
    const bool wOneColour = wDark != wLight;
    const bool bOneColour = bDark != bLight;
    if (wOneColour & bOneColour & (wDark != bDark)) {
        const int half = (score + result) / 2;
        const int nonPawns = m.wNP() + m.bNP();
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
    return endGameTerm(pos, sums(), score);
}

int Evaluate::endGameTerm(const Position& pos, Material m, int score) {
    const int wNP = m.wNP();
    const int bNP = m.bNP();

    // 1. No pawns and at most a minor piece each: a draw
    if (m.wPawns == 0 && m.bPawns == 0 && wNP < rV && bNP < rV)
        return score / 50;

    // 2. White a piece up against a pawnless Black
    if (m.bPawns == 0 && wNP - bNP > bV) {
        if (bNP == 0) {
            if (wNP == 2 * nV && pos.nPieces(Piece::WKNIGHT) == 2)
                return score / 50;
            if (wNP == nV + bV && pos.nPieces(Piece::WKNIGHT) == 1 && pos.nPieces(Piece::WBISHOP) == 1)
                return score / 10 + nV + bV + 300 + 70 - 10 * kbnCornerDist(pos, pos.bKingSq);
        }
        return score + 300;
    }

    // 3. White ahead without pawns and at most a bishop's worth of extra pieces: drawish. The
    // pawns are tested first, in one test with the score's sign: the sign alone is hard to
    // predict. A positive score with White's pawns on meets neither rule 4 (White has pawns) nor
    // rule 5 (the score is not negative), so it is returned unchanged below as rule 3 returns it.
    if ((m.wPawns == 0) & (score > 0))
        return wNP <= bNP + bV ? score / 8 : score;

    // 4. Mirror of rule 2 for Black; the score is not positive here unless White has pawns
    if (m.wPawns == 0 && bNP - wNP > bV) {
        if (wNP == 0) {
            if (bNP == 2 * nV && pos.nPieces(Piece::BKNIGHT) == 2)
                return score / 50;
            if (bNP == nV + bV && pos.nPieces(Piece::BKNIGHT) == 1 && pos.nPieces(Piece::BBISHOP) == 1)
                return score / 10 - nV - bV - 300 - 70 + 10 * kbnCornerDist(pos, pos.wKingSq);
        }
        return score - 300;
    }

    // 5. Mirror of rule 3 for Black
    if ((m.bPawns == 0) & (score < 0) && bNP <= wNP + bV)
        return score / 8;

    return score;
}

}  // namespace chess
