#pragma once

#include <mutex>

#include "chess/Move.h"
#include "chess/Position.h"

namespace chess {

/** Cut-off successes and failures by moving piece and destination square. */
class History {
public:
    History();

    void addSuccess(const Position& pos, const Move& m);
    void addFail(const Position& pos, const Move& m);
    /** Success ratio scaled to 0..49. */
    int getHistScore(const Position& pos, const Move& m);
    void renormalizeIfNeeded();

    // TODO(history): counters and lock
};

} // namespace chess
