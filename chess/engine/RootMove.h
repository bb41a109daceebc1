#pragma once

#include "chess/board/Move.h"

namespace chess {

/** A move of the root position and what the search found for it. */
struct RootMove {
    explicit RootMove(const Move& m) : move(m), score(m.score) {}

    Move move;
    /** Of the move's last search; until then the score it came with (its ordering score). */
    int score;
    /** The iteration whose search of the move last finished; 0 before any. */
    int depth = 0;
    /** Its principal variation from the table, starting with move, taken when it last became best or a bound. */
    MoveList pv;
};

}  // namespace chess
