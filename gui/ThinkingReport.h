#pragma once

#include <cstdint>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace gui {

/** One of several lines of a search: its score as for the report, and its moves. */
struct ThinkingLine {
    int score = 0;
    bool isMate = false;
    chess::MoveList pv;
};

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
    /** With several lines (MultiPV): all of them, best first, of the last complete depth; the first is the one above.
     */
    std::vector<ThinkingLine> lines;
};

}  // namespace gui
