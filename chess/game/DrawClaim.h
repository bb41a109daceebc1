#pragma once

#include <optional>

#include "chess/board/Move.h"

namespace chess {

/** The rule a draw is claimed under. */
enum class DrawRule { REPETITION, FIFTY };

/**
 * A draw claimed by the side to move: for the position after move when there is one, else
 * for the current position. A claim that does not hold is an offer, made with the move.
 */
struct DrawClaim {
    DrawRule rule;
    std::optional<Move> move;
};

}  // namespace chess
