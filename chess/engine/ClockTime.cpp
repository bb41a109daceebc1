/*
 * Shares the remaining clock time and coming increments over the moves still planned for, then
 * caps both budgets by the time left.
 */
#include "chess/engine/ClockTime.h"

#include <algorithm>
#include <cmath>

#include "chess/board/IntClamp.h"

namespace chess {

ThinkingTime clockThinkingTime(std::int64_t timeLeftMs, std::int64_t incrementMs, std::int64_t movesToGo, bool ponder,
                               int overheadMs) {
    std::int64_t moves = movesToGo > 0 ? movesToGo : 999;
    moves = std::min<std::int64_t>(moves, 45);
    // Rounding up keeps moves at least 1 for the division below; 45 becomes 30.
    if (ponder)
        moves = std::int64_t(std::ceil(double(moves) * 0.65));
    // A second stays in reserve for the rest of the game.
    const std::int64_t limit = (incrementMs * (moves - 1) + timeLeftMs - 1000) / moves;
    // With 60000 ms, no increment and no move count, limit is 1311, minL 1114 and maxL 2785.
    const std::int64_t minL = std::int64_t(double(limit) * 0.85);
    const std::int64_t maxL = std::int64_t(double(minL) * 2.5);
    // Negative in the last second, which brings both budgets to 0.
    const std::int64_t left = timeLeftMs - 1000;
    return {clampToInt(std::max<std::int64_t>(0, std::min(minL, left) - overheadMs)),
            clampToInt(std::max<std::int64_t>(0, std::min(maxL, left) - overheadMs))};
}

}  // namespace chess
