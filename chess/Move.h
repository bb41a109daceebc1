#pragma once

#include <vector>

namespace chess {

/** One move. Castling is the king's two-square move, en passant the pawn's diagonal move. */
class Move {
public:
    int from = 0;
    int to = 0;
    int promoteTo = 0;  // piece code in the mover's colour, or Piece::EMPTY
    int score = 0;      // ordering or result score, set by the search

    constexpr Move() = default;
    constexpr Move(int from, int to, int promoteTo, int score = 0)
        : from(from), to(to), promoteTo(promoteTo), score(score) {}

    /** Equality ignores the score. */
    constexpr bool equals(const Move& other) const {
        return from == other.from && to == other.to && promoteTo == other.promoteTo;
    }
    constexpr bool operator==(const Move& other) const { return equals(other); }

    constexpr int hashCode() const { return (from * 64 + to) * 16 + promoteTo; }

    /** Orders by descending score; use with a stable sort. */
    struct SortByScore {
        static constexpr int compare(const Move& a, const Move& b) { return b.score - a.score; }
        constexpr bool operator()(const Move& a, const Move& b) const { return compare(a, b) < 0; }
    };
};

/**
 * An ordered list of moves. Moves are held by value inside the list, so a move
 * lives exactly as long as the list slot that holds it.
 */
using MoveList = std::vector<Move>;

} // namespace chess
