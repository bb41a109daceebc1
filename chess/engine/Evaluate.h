#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chess/board/Position.h"

namespace chess {

/**
 * Static evaluation in centipawns, from the side to move's point of view.
 * The fields below are scratch state of the last evaluation, the pawn-only terms are
 * kept per exact pair of pawn sets and the material-only ones per exact set of material
 * sums, so one instance serves one thread at a time.
 *
 * The terms are computed from White's point of view. computeMaterial must run
 * before any term; pieceSquareEval fills the pawn arrays, which the other terms
 * answer from the square sets instead.
 */
class Evaluate {
public:
    static constexpr int pieceValue[Piece::nPieceTypes] = {0, 0, 1200, 600, 400, 400, 100, 0, 1200, 600, 400, 400, 100};

    Evaluate() = default;
    // The pawn arrays point into this instance's own cache.
    Evaluate(const Evaluate&) = delete;
    Evaluate& operator=(const Evaluate&) = delete;

    int evalPos(const Position& pos);
    /** One side's total material, pawns included. */
    int material(const Position& pos, bool white);
    void computeMaterial(const Position& pos);

    /** Linear blend: y1 below x1, y2 above x2, truncating in between. */
    static constexpr int interpolate(int x, int x1, int y1, int x2, int y2) {
        if (x < x1)
            return y1;
        if (x > x2)
            return y2;
        return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    }

    // The parts of evalPos, public only so that the tests can check them one by one.
    static bool bishopOnDark(const Position& pos);

    // Empty squares a slider on (x, y) passes over before the edge or the first piece.
    static int dirMobility(const Position& pos, int x, int y, int dx, int dy);
    static int rookMobility(const Position& pos, int x, int y);
    static int bishopMobility(const Position& pos, int x, int y);

    // The terms, White-relative.
    int pieceSquareEval(const Position& pos);
    int tradeBonus(const Position& pos) const;
    int castleBonus(const Position& pos) const;
    int computePawnStructure(const Position& pos) const;
    int rookBonus(const Position& pos) const;
    int kingSafety(const Position& pos) const;
    /** A term to add to score; the opposite-bishop damping depends on score. */
    int bishopEval(const Position& pos, int score) const;
    /** The final score after the end-game rules. */
    int endGameEval(const Position& pos, int score) const;

    // Scratch state of the last evaluation. Index 0 is White, 1 Black. The pawn arrays are read
    // where the pawn cache keeps them for the last pawn sets evaluated, so no call copies them.
    const int (*nPawns)[8] = noPawns;
    /** White: lowest rank of a white pawn on the file (7 if none); Black: highest rank (0 if none). */
    const int (*firstPawn)[8] = noPawns;
    int wMtrl = 0, bMtrl = 0;
    int wMtrlPawns = 0, bMtrlPawns = 0;

    // Tables written from White's side: row 0 is the eighth rank, column 0 the a-file.
    // Suffix 1 is middle game, 2 end game. One rank a line, as on the board.
    // clang-format off
    static constexpr int kt1[8][8] = {
        {-22, -35, -40, -40, -40, -40, -35, -22},
        {-22, -35, -40, -40, -40, -40, -35, -22},
        {-25, -35, -40, -45, -45, -40, -35, -25},
        {-15, -30, -35, -40, -40, -35, -30, -15},
        {-10, -15, -20, -25, -25, -20, -15, -10},
        {8, 6, -5, -15, -15, -5, 6, 8},
        {16, 14, 12, 7, 7, 12, 14, 16},
        {24, 24, 14, 10, 10, 14, 24, 24},
    };
    static constexpr int kt2[8][8] = {
        {0, 8, 16, 24, 24, 16, 8, 0},
        {8, 16, 24, 32, 32, 24, 16, 8},
        {16, 24, 32, 40, 40, 32, 24, 16},
        {24, 32, 40, 48, 48, 40, 32, 24},
        {24, 32, 40, 48, 48, 40, 32, 24},
        {16, 24, 32, 40, 40, 32, 24, 16},
        {8, 16, 24, 32, 32, 24, 16, 8},
        {0, 8, 16, 24, 24, 16, 8, 0},
    };
    static constexpr int pt1[8][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {16, 32, 48, 64, 64, 48, 32, 16},
        {6, 24, 40, 56, 56, 40, 24, 6},
        {-10, 8, 20, 40, 40, 20, 8, -10},
        {-12, 8, 10, 32, 32, 10, 8, -12},
        {-12, 8, 4, 10, 10, 4, 8, -12},
        {-12, 8, 8, -7, -7, 8, 8, -12},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    static constexpr int pt2[8][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {50, 80, 90, 90, 90, 90, 80, 50},
        {34, 64, 69, 69, 69, 69, 64, 34},
        {10, 48, 48, 48, 48, 48, 48, 10},
        {-18, 22, 22, 22, 22, 22, 22, -18},
        {-34, 6, 6, 6, 6, 6, 6, -34},
        {-40, 0, 0, 0, 0, 0, 0, -40},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    static constexpr int nt1[8][8] = {
        {-50, -40, -30, -20, -20, -30, -40, -50},
        {-40, -30, -10, 0, 0, -10, -30, -40},
        {-20, 5, 10, 15, 15, 10, 5, -20},
        {-17, 0, 10, 20, 20, 10, 0, -17},
        {-17, 0, 3, 20, 20, 3, 0, -17},
        {-20, -10, 0, 5, 5, 0, -10, -20},
        {-40, -30, -10, 0, 0, -10, -30, -40},
        {-50, -40, -30, -20, -20, -30, -40, -50},
    };
    static constexpr int nt2[8][8] = {
        {-50, -40, -30, -20, -20, -30, -40, -50},
        {-40, -30, -10, -5, -5, -10, -30, -40},
        {-30, -10, 0, 10, 10, 0, -10, -30},
        {-20, -5, 10, 20, 20, 10, -5, -20},
        {-20, -5, 10, 20, 20, 10, -5, -20},
        {-30, -10, 0, 10, 10, 0, -10, -30},
        {-40, -30, -10, -5, -5, -10, -30, -40},
        {-50, -40, -30, -20, -20, -30, -40, -50},
    };
    static constexpr int bt1[8][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 8, 4, 4, 4, 4, 8, 0},
        {0, 4, 8, 8, 8, 8, 4, 0},
        {0, 4, 8, 8, 8, 8, 4, 0},
        {0, 4, 8, 8, 8, 8, 4, 0},
        {0, 6, 8, 8, 8, 8, 6, 0},
        {0, 8, 4, 4, 4, 4, 8, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    static constexpr int qt1[8][8] = {
        {-10, -5, 0, 0, 0, 0, -5, -10},
        {-5, 0, 5, 5, 5, 5, 0, -5},
        {0, 5, 5, 6, 6, 5, 5, 0},
        {0, 5, 6, 6, 6, 6, 5, 0},
        {0, 5, 6, 6, 6, 6, 5, 0},
        {0, 5, 5, 6, 6, 5, 5, 0},
        {-5, 0, 5, 5, 5, 5, 0, -5},
        {-10, -5, 0, 0, 0, 0, -5, -10},
    };
    static constexpr int rt1[8][8] = {
        {0, 1, 2, 2, 2, 2, 1, 0},
        {10, 15, 15, 15, 15, 15, 15, 10},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0, 0, -1},
        {-2, 0, 0, 0, 0, 0, 0, -2},
        {-3, 2, 5, 5, 5, 5, 2, -3},
        {0, 3, 5, 5, 5, 5, 3, 0},
    };
    /** Distance to the a8/h1 corners along the anti-diagonals: min(r + c, 14 - r - c). */
    static constexpr int distToH1A8[8][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7},
        {1, 2, 3, 4, 5, 6, 7, 6},
        {2, 3, 4, 5, 6, 7, 6, 5},
        {3, 4, 5, 6, 7, 6, 5, 4},
        {4, 5, 6, 7, 6, 5, 4, 3},
        {5, 6, 7, 6, 5, 4, 3, 2},
        {6, 7, 6, 5, 4, 3, 2, 1},
        {7, 6, 5, 4, 3, 2, 1, 0},
    };
    // clang-format on

private:
    static constexpr int noPawns[2][8] = {};  // what the arrays read before any evaluation
    /**
     * The pawn-only parts of an evaluation for one exact pair of pawn sets. An entry answers
     * only for the very sets it holds and its values are what a fresh computation gives, so
     * keeping entries between calls changes no result. Index 0 is White, 1 Black.
     */
    struct alignas(64) PawnTerms {
        // What every evaluation reads comes first, in one cache line; the arrays, read only
        // by the tests, after it.
        std::uint64_t pawns[2] = {~0ULL, ~0ULL};  // no board has both sides' pawns on every square
        int structure = 0;                        // doubled pawns and islands
        int passed[2] = {0, 0};                   // passed-pawn sums before they are scaled
        int psq[2] = {0, 0};                      // pawn table sums at blend step psqLevel
        std::int8_t psqLevel[2] = {-1, -1};       // -1 until summed
        std::int8_t shelterFile[2] = {-1, -1};    // king file whose shelter term is held, -1 none
        std::int16_t shelter[2] = {0, 0};
        std::uint8_t files[2] = {0, 0};  // files holding pawns
        int nPawns[2][8] = {};
        int firstPawn[2][8] = {};
    };
    static_assert(offsetof(PawnTerms, nPawns) <= 64);
    static constexpr int pawnCacheBits = 10;  // 1024 entries of 192 bytes
    std::vector<PawnTerms> pawnCache = std::vector<PawnTerms>(std::size_t(1) << pawnCacheBits);

    /** The entry for the position's pawns, filled if need be; the pawn arrays then read from it. */
    PawnTerms& pawnTerms(const Position& pos);
    static void fillPawnTerms(PawnTerms& e, std::uint64_t wPawns, std::uint64_t bPawns, int wCount, int bCount);
    /**
     * The four material sums as the terms read them: passed by value, so that no store an
     * evaluation makes (to the pawn cache, say) can make the compiler read them again.
     */
    struct Material {
        int w, b, wPawns, bPawns;
        int wNP() const { return w - wPawns; }
        int bNP() const { return b - bPawns; }
    };
    Material sums() const { return {wMtrl, bMtrl, wMtrlPawns, bMtrlPawns}; }

    /**
     * What depends on the material sums alone, for one exact set of them; kept like the pawn
     * terms, and as exact: an entry answers only for the very sums it holds.
     */
    struct alignas(16) MaterialTerms {
        std::uint64_t sums = ~0ULL;                   // the four sums packed, see materialTerms
        int trade = 0;                                // tradeBonus
        std::uint8_t wKingLevel = 0, bKingLevel = 0;  // blend steps of each side's king and pawn tables
        std::uint8_t wKnightLevel = 0, bKnightLevel = 0;
    };
    static_assert(sizeof(MaterialTerms) == 16);
    static constexpr int materialCacheBits = 8;  // 256 entries of 16 bytes
    std::vector<MaterialTerms> materialCache = std::vector<MaterialTerms>(std::size_t(1) << materialCacheBits);

    /** The entry for the sums, filled if need be. */
    const MaterialTerms& materialTerms(Material m);

    // pieceSquareEval in two parts: the queens', rooks' and bishops' terms, which withMobility
    // joins with the rook bonus and the bishops' mobility on the same pass; and the rest.
    template <bool withMobility>
    static int sliderTerms(const Position& pos, const PawnTerms& pe);
    static int kingKnightPawnTerms(const Position& pos, const MaterialTerms& mt, PawnTerms& pe);
    static int tradeTerm(Material m);
    /** castleBonus with the king blend's step by Black's pieces, kpLevel(bNP), already known. */
    static int castleTerm(const Position& pos, int level);
    /** castleTerm of a Chess960 position, from its castling record. */
    static int castleTerm960(const Position& pos, int level);
    static int pawnStructureTerm(Material m, int structure, int wPassed, int bPassed);
    template <typename Shelter>
    static int kingSafetyTerm(const Position& pos, Material m, Shelter shelter);
    /** bishopEval with the bishops' mobility term already summed. */
    static int bishopTerm(const Position& pos, Material m, int score, int mobility);
    static int endGameTerm(const Position& pos, Material m, int score);
    /** D of the KBN ending: distance of the lone king to a corner of the bishop's colour. */
    static int kbnCornerDist(const Position& pos, int kingSq);
};

}  // namespace chess
