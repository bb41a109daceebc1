#pragma once

#include "chess/board/Move.h"

namespace uci {

/** The limits of one "go" command; a number of 0 means the keyword was not given. */
class SearchParams {
public:
    chess::MoveList searchMoves;  // when not empty, only these root moves are searched
    int wTime = 0;
    int bTime = 0;
    int wInc = 0;
    int bInc = 0;
    int movesToGo = 0;
    int depth = 0;
    int nodes = 0;
    int mate = 0;
    int moveTime = 0;
    bool infinite = false;
};

}  // namespace uci
