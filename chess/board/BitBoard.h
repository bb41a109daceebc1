#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace chess {

/**
 * Square sets as 64-bit masks (bit = square) and the fixed attack tables built
 * from them. They only speed up answers the mailbox board gives too; the order
 * in which anything is visited never comes from here.
 */
class BitBoard {
public:
    // Ray directions, as in the exchange evaluation: even = rook, odd = bishop.
    static constexpr int dirDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int dirDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int dirDelta[8] = {1, 9, 8, 7, -1, -9, -8, -7};
    // Knight jumps, in the order generation visits them.
    static constexpr int knightDx[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    static constexpr int knightDy[8] = {1, 2, 2, 1, -1, -2, -2, -1};
    /** Whether stepping in the direction raises the square index (first blocker = lowest bit). */
    static constexpr bool positiveDir(int dir) { return dir <= 3; }

    struct Tables {
        std::uint64_t rays[8][64];     // squares beyond sq in direction dir, sq excluded
        std::uint64_t queenRays[64];   // all eight rays together
        std::uint64_t rookRays[64];    // the four orthogonal rays
        std::uint64_t bishopRays[64];  // the four diagonal rays
        std::uint64_t knightAttacks[64];
        std::uint64_t kingZone[64];          // king steps plus the square itself
        std::uint64_t pawnAttackers[2][64];  // [0]: white pawns attacking sq, [1]: black pawns
        int rayLen[8][64];                   // steps to the board edge
        int distance[64][64];                // king steps between two squares
    };

    static constexpr Tables makeTables() {
        Tables t{};
        for (int sq = 0; sq < 64; sq++) {
            const int x = sq & 7, y = sq >> 3;
            for (int d = 0; d < 8; d++) {
                int nx = x + dirDx[d], ny = y + dirDy[d], n = 0;
                while (nx >= 0 && nx < 8 && ny >= 0 && ny < 8) {
                    t.rays[d][sq] |= 1ULL << (nx + 8 * ny);
                    n++;
                    nx += dirDx[d];
                    ny += dirDy[d];
                }
                t.rayLen[d][sq] = n;
                t.queenRays[sq] |= t.rays[d][sq];
                ((d & 1) ? t.bishopRays[sq] : t.rookRays[sq]) |= t.rays[d][sq];
                const int kx = x + dirDx[d], ky = y + dirDy[d];
                if (kx >= 0 && kx < 8 && ky >= 0 && ky < 8)
                    t.kingZone[sq] |= 1ULL << (kx + 8 * ky);
                const int jx = x + knightDx[d], jy = y + knightDy[d];
                if (jx >= 0 && jx < 8 && jy >= 0 && jy < 8)
                    t.knightAttacks[sq] |= 1ULL << (jx + 8 * jy);
            }
            t.kingZone[sq] |= 1ULL << sq;
            for (int sq2 = 0; sq2 < 64; sq2++) {
                const int dx = x - (sq2 & 7), dy = y - (sq2 >> 3);
                const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
                t.distance[sq][sq2] = ax > ay ? ax : ay;
            }
            for (int dx : {-1, 1}) {
                if (x + dx < 0 || x + dx > 7)
                    continue;
                if (y > 0)
                    t.pawnAttackers[0][sq] |= 1ULL << (x + dx + 8 * (y - 1));
                if (y < 7)
                    t.pawnAttackers[1][sq] |= 1ULL << (x + dx + 8 * (y + 1));
            }
        }
        return t;
    }

    /** The first occupied square from sq in direction dir, or -1. */
    static int firstBlocker(const Tables& t, int dir, int sq, std::uint64_t occupied) {
        const std::uint64_t hits = t.rays[dir][sq] & occupied;
        if (hits == 0)
            return -1;
        return positiveDir(dir) ? std::countr_zero(hits) : 63 - std::countl_zero(hits);
    }

    /**
     * Kindergarten line attacks: the occupancy of a line's six inner squares is gathered into
     * an index by one multiplication, and the index picks the attack set from a small table.
     */
    struct LineTables {
        std::uint64_t fillUp[8][64];  // rank attacks from file x for inner files b..g, on every rank
        std::uint64_t aFile[8][64];   // a-file attacks from rank y for inner ranks 7..2 (index bit 0 = rank 7)
        std::uint64_t diag[64];       // the a1-h8 diagonal through sq, sq excluded
        std::uint64_t anti[64];       // the h1-a8 diagonal through sq, sq excluded
    };

    static constexpr std::uint64_t fileAMask = 0x0101010101010101ULL;

    static constexpr LineTables makeLineTables() {
        LineTables t{};
        for (int x = 0; x < 8; x++)
            for (int idx = 0; idx < 64; idx++) {
                const int occ = idx << 1;
                std::uint64_t rank = 0, file = 0;
                for (int f = x + 1; f < 8; f++) {
                    rank |= 1ULL << f;
                    if ((occ >> f) & 1)
                        break;
                }
                for (int f = x - 1; f >= 0; f--) {
                    rank |= 1ULL << f;
                    if ((occ >> f) & 1)
                        break;
                }
                t.fillUp[x][idx] = rank * fileAMask;
                // Here x is a rank; inner rank r sits at index bit 6 - r.
                for (int r = x + 1; r < 8; r++) {
                    file |= 1ULL << (8 * r);
                    if (r < 7 && ((idx >> (6 - r)) & 1))
                        break;
                }
                for (int r = x - 1; r >= 0; r--) {
                    file |= 1ULL << (8 * r);
                    if (r > 0 && ((idx >> (6 - r)) & 1))
                        break;
                }
                t.aFile[x][idx] = file;
            }
        for (int sq = 0; sq < 64; sq++) {
            const int x = sq & 7, y = sq >> 3;
            for (int k = -7; k <= 7; k++) {
                if (k == 0 || x + k < 0 || x + k > 7)
                    continue;
                if (y + k >= 0 && y + k < 8)
                    t.diag[sq] |= 1ULL << (x + k + 8 * (y + k));
                if (y - k >= 0 && y - k < 8)
                    t.anti[sq] |= 1ULL << (x + k + 8 * (y - k));
            }
        }
        return t;
    }

    /** Rook attacks from sq: each ray up to and including its first occupied square. */
    static std::uint64_t rookAttacks(const LineTables& t, int sq, std::uint64_t occupied) {
        const int x = sq & 7, r = sq & 56;
        const std::uint64_t rank = t.fillUp[x][(occupied >> (r + 1)) & 63] & (0xFFULL << r);
        const std::uint64_t fileIdx = (((occupied >> x) & fileAMask) * 0x0080402010080400ULL) >> 58;
        return rank | (t.aFile[sq >> 3][fileIdx] << x);
    }

    /** Bishop attacks from sq: each ray up to and including its first occupied square. */
    static std::uint64_t bishopAttacks(const LineTables& t, int sq, std::uint64_t occupied) {
        constexpr std::uint64_t fileB = fileAMask << 1;
        const int x = sq & 7;
        const std::uint64_t d = t.fillUp[x][((occupied & t.diag[sq]) * fileB) >> 58] & t.diag[sq];
        const std::uint64_t a = t.fillUp[x][((occupied & t.anti[sq]) * fileB) >> 58] & t.anti[sq];
        return d | a;
    }

    /** Bishop attacks along the a1-h8 diagonal through sq alone. */
    static std::uint64_t diagAttacks(const LineTables& t, int sq, std::uint64_t occupied) {
        constexpr std::uint64_t fileB = fileAMask << 1;
        return t.fillUp[sq & 7][((occupied & t.diag[sq]) * fileB) >> 58] & t.diag[sq];
    }

    /** Bishop attacks along the h1-a8 diagonal through sq alone. */
    static std::uint64_t antiAttacks(const LineTables& t, int sq, std::uint64_t occupied) {
        constexpr std::uint64_t fileB = fileAMask << 1;
        return t.fillUp[sq & 7][((occupied & t.anti[sq]) * fileB) >> 58] & t.anti[sq];
    }

    /** Square index of a square in column-major order (a1, a2, ..., a8, b1, ...). */
    static constexpr int transpose(int sq) { return ((sq & 7) << 3) | (sq >> 3); }

    /** A square set in column-major order: bit transpose(sq) for each square sq of the set. */
    static constexpr std::uint64_t transposeSet(std::uint64_t x) {
        // Mirroring about the a1-h8 diagonal swaps file and rank, which is the same thing.
        std::uint64_t t = 0x0F0F0F0F00000000ULL & (x ^ (x << 28));
        x ^= t ^ (t >> 28);
        t = 0x3333000033330000ULL & (x ^ (x << 14));
        x ^= t ^ (t >> 14);
        t = 0x5500550055005500ULL & (x ^ (x << 7));
        x ^= t ^ (t >> 7);
        return x;
    }

    BitBoard() = delete;
};

/** The ray direction (0-7, as dirDx/dirDy) from one square to another, 8 for a knight's jump, else -1. */
struct SquareRelations {
    std::int8_t direction[64][64];
};

inline constexpr SquareRelations squareRelations = [] {
    SquareRelations r{};
    for (int sq = 0; sq < 64; sq++) {
        for (int sq2 = 0; sq2 < 64; sq2++)
            r.direction[sq][sq2] = -1;
        const int x = sq & 7, y = sq >> 3;
        for (int d = 0; d < 8; d++) {
            for (int nx = x + BitBoard::dirDx[d], ny = y + BitBoard::dirDy[d]; nx >= 0 && nx < 8 && ny >= 0 && ny < 8;
                 nx += BitBoard::dirDx[d], ny += BitBoard::dirDy[d])
                r.direction[sq][nx + 8 * ny] = std::int8_t(d);
            const int jx = x + BitBoard::knightDx[d], jy = y + BitBoard::knightDy[d];
            if (jx >= 0 && jx < 8 && jy >= 0 && jy < 8)
                r.direction[sq][jx + 8 * jy] = 8;
        }
    }
    return r;
}();

inline constexpr BitBoard::Tables bitTables = BitBoard::makeTables();
inline constexpr BitBoard::LineTables lineTables = BitBoard::makeLineTables();

}  // namespace chess
