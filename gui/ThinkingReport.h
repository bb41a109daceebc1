#pragma once

#include <cstdint>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace gui {

/** The engine's thinking as the page is told of it: the latest line of one search. */
struct ThinkingReport {
    /** The generation of the game the search belongs to. */
    std::int64_t generation = 0;
    chess::Position root;
    int depth = 0;
    /** Centipawns, or moves to mate when isMate, for the side to move at the root. */
    int score = 0;
    bool isMate = false;
    bool upperBound = false;
    bool lowerBound = false;
    /** From the root move on; it may end in moves the table had wrong. */
    chess::MoveList pv;
    std::int64_t nodes = 0;
    std::int64_t nps = 0;
    int timeMs = 0;
    /** The line of a completed depth. */
    bool final = false;
};

}  // namespace gui
