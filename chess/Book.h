#pragma once

#include <optional>
#include <string>

#include "chess/Move.h"
#include "chess/Position.h"

namespace chess {

/** The opening book, built once per process from the embedded book text. */
class Book {
public:
    explicit Book(bool verbose);

    /** A weighted random book move for pos, or nothing. */
    std::optional<Move> getBookMove(const Position& pos);
    /** "e4(91) Nf3(6) ..." for display. */
    std::string getAllBookMoves(const Position& pos);

    // TODO(book): the rest
};

} // namespace chess
