#pragma once

#include <optional>
#include <string>

#include "chess/board/Move.h"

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

    UciMove() = delete;
};

}  // namespace chess
