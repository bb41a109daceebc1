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
    /** Whether stepping in the direction raises the square index (first blocker = lowest bit). */
    static constexpr bool positiveDir(int dir) { return dir <= 3; }

    struct Tables {
        std::uint64_t rays[8][64];          // squares beyond sq in direction dir, sq excluded
        std::uint64_t queenRays[64];        // all eight rays together
        std::uint64_t rookRays[64];         // the four orthogonal rays
        std::uint64_t bishopRays[64];       // the four diagonal rays
        std::uint64_t knightAttacks[64];
        std::uint64_t kingZone[64];         // king steps plus the square itself
        std::uint64_t pawnAttackers[2][64]; // [0]: white pawns attacking sq, [1]: black pawns
        int rayLen[8][64];                  // steps to the board edge
        int distance[64][64];               // king steps between two squares
    };

    static constexpr Tables makeTables() {
        Tables t{};
        constexpr int nDx[8] = {2, 1, -1, -2, -2, -1, 1, 2};
        constexpr int nDy[8] = {1, 2, 2, 1, -1, -2, -2, -1};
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
                const int jx = x + nDx[d], jy = y + nDy[d];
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

    /** Square index of a square in column-major order (a1, a2, ..., a8, b1, ...). */
    static constexpr int transpose(int sq) { return ((sq & 7) << 3) | (sq >> 3); }

    BitBoard() = delete;
};

inline constexpr BitBoard::Tables bitTables = BitBoard::makeTables();

} // namespace chess
