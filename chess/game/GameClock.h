#pragma once

#include <cstdint>
#include <optional>

namespace chess {

/** A game's time control: minutes for the game and seconds added after each move, in ms. */
struct TimeControl {
    std::int64_t baseMs = 0;
    std::int64_t incrementMs = 0;
};

/**
 * The two clocks of a game with a time control. At most one runs, the mover's; times are
 * counted on a steady millisecond clock that the caller passes in, so the clock itself never
 * reads the time.
 */
class GameClock {
public:
    explicit GameClock(TimeControl control = {});

    TimeControl control() const { return tc; }
    /** What is left on a side's clock at now; never below 0. */
    std::int64_t remainingMs(bool white, std::int64_t now) const;
    /** The side whose clock runs, if one does. */
    std::optional<bool> running() const { return runningWhite; }
    /** Sets both times, the clocks stopped: a game resumed. */
    void setRemaining(std::int64_t whiteMs, std::int64_t blackMs);

    /** The running clock, if any, is charged up to now and stops. */
    void stop(std::int64_t now);
    /** The side's clock starts at now (another running clock stops first). */
    void start(bool white, std::int64_t now);
    /** The side has just moved: its increment is added. */
    void addIncrement(bool white);
    /** The side whose time ran out by now, if one did. */
    std::optional<bool> flagged(std::int64_t now) const;
    /** When the running side's time runs out, on the same clock as now; nothing when none runs. */
    std::optional<std::int64_t> flagTime() const;

private:
    TimeControl tc;
    std::int64_t left[2];  // White, Black: what was left when the side's clock last stopped
    std::optional<bool> runningWhite;
    std::int64_t since = 0;
};

}  // namespace chess
