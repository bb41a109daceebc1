#pragma once

#include <cstdint>

namespace chess {

/** What bounds one search. A limit of NONE does not apply; none() searches until stopped. */
struct SearchLimits {
    static constexpr int NONE = -1;

    /** The normal time budget, ms. */
    int minTimeMs = NONE;
    /** The budget of an iteration that needs more time (a fail low of the first move, a late fail high), ms. */
    int maxTimeMs = NONE;
    int maxDepth = NONE;
    int maxNodes = NONE;
    /**
     * The steady clock (ms) at which the time budgets began to run, when that was before the
     * search starts: a movetime counts from the command that asked for it. NONE: the start.
     */
    std::int64_t startMs = NONE;

    static constexpr SearchLimits none() { return {}; }
    static constexpr SearchLimits depth(int maxDepth) { return {NONE, NONE, maxDepth, NONE, NONE}; }
    static constexpr SearchLimits time(int minTimeMs, int maxTimeMs) {
        return {minTimeMs, maxTimeMs, NONE, NONE, NONE};
    }
    /** Whether the search ends by itself: some time, depth or node limit applies. */
    constexpr bool bounded() const { return maxTimeMs >= 0 || maxDepth >= 0 || maxNodes >= 0; }
};

}  // namespace chess
