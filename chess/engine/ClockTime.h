#pragma once

#include <cstdint>

namespace chess {

/** The thinking time a search gets for one move: its normal budget and the most it may take, ms. */
struct ThinkingTime {
    int minMs = 0;
    int maxMs = 0;
};

/**
 * The time allocation for a side playing on a clock: timeLeftMs on it, incrementMs added after
 * each move, movesToGo moves until the next time control (0 or below: none given). A pondering
 * engine plans for fewer moves, as part of its thinking happens on the opponent's time. Every
 * front end that plays on a clock uses this one rule. overheadMs: what each move costs beyond
 * the search, such as its way to the clock, taken off both budgets.
 */
ThinkingTime clockThinkingTime(std::int64_t timeLeftMs, std::int64_t incrementMs, std::int64_t movesToGo, bool ponder,
                               int overheadMs = 0);

}  // namespace chess
