#pragma once

#include <optional>
#include <string>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace chess {

/** Coordinate move text as engine protocols write it (e2e4, e7e8q); the one place that reads and writes it. */
class UciMove {
public:
    /** From square, to square and a lower-case promotion letter when the move promotes. */
    static std::string toString(const Move& m);
    /**
     * The move a text of 4 or 5 characters names, or nothing. Only the form is checked: a fifth
     * character needs a destination on the first or eighth rank, which gives the piece's colour.
     */
    static std::optional<Move> fromString(const std::string& text);

    // Castling as a protocol writes it
    /**
     * The text of a move of pos: castling as the king taking its own rook (e1h1, b1a1) in
     * Chess960, that is when chess960 is asked for or pos is a Chess960 position, else as the
     * king's two-square move (e1g1).
     */
    static std::string toString(const Position& pos, const Move& m, bool chess960);
    /** The move of pos a text names, castling read as toString writes it; legality is not checked. */
    static std::optional<Move> fromString(const Position& pos, const std::string& text, bool chess960);

    UciMove() = delete;
};

}  // namespace chess
