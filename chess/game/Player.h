#pragma once

#include <string>
#include <vector>

#include "chess/board/Position.h"

namespace chess {

/** One side of a text-mode game: answers with a move or a command, as if typed. */
class Player {
public:
    virtual ~Player() = default;

    virtual void useBook(bool bookOn) = 0;
    /** Thinking time per move, in milliseconds. */
    virtual void timeLimit(int minTimeLimit, int maxTimeLimit) = 0;
    virtual bool isHumanPlayer() const = 0;
    /**
     * The next command for the side to move in pos (a private copy the player may change).
     * drawOffer: the opponent's last move came with a draw offer. history: the positions
     * since the last irreversible move, oldest first, the current one excluded.
     */
    virtual std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) = 0;
    /** Forget what earlier searches learned. */
    virtual void clearTT() = 0;
};

}  // namespace chess
