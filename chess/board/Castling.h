#pragma once

#include <bit>
#include <cstdint>

namespace chess {

/**
 * Where castling's kings and rooks start and end, one wing per right (indexed by
 * Position::CastleBits), and how a castling move is written. The record belongs to a game:
 * moves change the rights, never the record.
 *
 * A castling move goes from the king's start square to moveTo. In standard chess that is the
 * king's destination (e1g1), as it always was; in Chess960 it is the square of the king's own
 * rook (e1h1, b1a1), because there the king may stay put or make a one-square step, and
 * only the rook's square tells such a castling from a plain king move. Both fit the table's
 * 16-bit move, and standard chess keeps every move, and so its move order, as before.
 */
class Castling {
public:
    struct Wing {
        std::int8_t kingFrom, kingTo;
        std::int8_t rookFrom, rookTo;
        std::int8_t moveTo;         // the move's destination: kingTo, in Chess960 rookFrom
        std::uint64_t mustBeEmpty;  // every square king and rook cross or reach, but their own
        // The king's start and the squares it crosses. Its destination is tested once the move
        // is made, as every king move's is.
        std::uint64_t mustBeSafe;
    };

    // Construction
    /** Standard chess: kings on e1 and e8, rooks in the corners. */
    Castling();
    /**
     * One side's king and its rooks of the king's and the queen's side, all on the side's first
     * rank; -1 for a wing without a right, whose record then is the corner's.
     */
    void setSide(bool white, int kingSq, int kingSideRook, int queenSideRook);
    /** Writes castling moves as king takes rook, or as the king's two-square move. */
    void setChess960(bool on);

    // Reading
    bool isChess960() const { return chess960; }
    const Wing& wing(int right) const { return wings[right]; }
    /** Where the side's king starts; the wings of a side share it. */
    int kingStart(bool white) const { return kingStarts[white]; }
    /** The rights a rook on the square stands for. */
    int rookRights(int square) const { return rookRightsAt[square]; }
    /** The right among rights (bits of one side's) whose castling moves from `from` to `to`, or -1. */
    int rightOf(int rights, int from, int to) const {
        for (; rights != 0; rights &= rights - 1) {
            const int r = std::countr_zero(unsigned(rights));
            if (wings[r].kingFrom == from && wings[r].moveTo == to)
                return r;
        }
        return -1;
    }
    /** Whether the wing is where standard chess has it: king on the e-file, rook in the corner. */
    static bool isStandardWing(int right, int kingSq, int rookSq);
    /** Whether both records castle alike with every right of mask. */
    bool sameFor(const Castling& other, int mask) const;

    /** The rights of White (white true) or Black, as a mask. */
    static constexpr int sideRights(bool white) { return white ? 3 : 12; }
    /** Whether the right is castling on the king's side (towards the h-file). */
    static constexpr bool kingSide(int right) { return (right & 1) != 0; }

private:
    void setWing(int right, int kingSq, int rookSq);

    Wing wings[4];
    std::int8_t kingStarts[2];  // [white]
    std::uint8_t rookRightsAt[64];
    bool chess960 = false;
};

}  // namespace chess
