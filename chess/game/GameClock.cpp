/*
 * Counts down two clocks on times the caller passes in: a stored remainder per side, and the
 * moment since which the one running clock has been going. Elapsed time is charged to the
 * remainder only when that clock stops; until then, readings subtract it on the fly.
 */
#include "chess/game/GameClock.h"

#include <algorithm>

namespace chess {

GameClock::GameClock(TimeControl control) : tc(control), left{control.baseMs, control.baseMs} {}

std::int64_t GameClock::remainingMs(bool white, std::int64_t now) const {
    std::int64_t ms = left[white ? 0 : 1];
    if (runningWhite && *runningWhite == white)
        ms -= now - since;
    return std::max<std::int64_t>(0, ms);
}

void GameClock::setRemaining(std::int64_t whiteMs, std::int64_t blackMs) {
    runningWhite.reset();
    left[0] = std::max<std::int64_t>(0, whiteMs);
    left[1] = std::max<std::int64_t>(0, blackMs);
}

void GameClock::stop(std::int64_t now) {
    if (!runningWhite)
        return;
    left[*runningWhite ? 0 : 1] = remainingMs(*runningWhite, now);
    runningWhite.reset();
}

void GameClock::start(bool white, std::int64_t now) {
    stop(now);
    runningWhite = white;
    since = now;
}

void GameClock::addIncrement(bool white) {
    left[white ? 0 : 1] += tc.incrementMs;
}

std::optional<bool> GameClock::flagged(std::int64_t now) const {
    if (runningWhite && remainingMs(*runningWhite, now) <= 0)
        return runningWhite;
    return std::nullopt;
}

std::optional<std::int64_t> GameClock::flagTime() const {
    if (!runningWhite)
        return std::nullopt;
    // Started at 1000 with 5000 left, the clock runs out at 6000, the first now for which
    // flagged() names the side.
    return since + left[*runningWhite ? 0 : 1];
}

}  // namespace chess
