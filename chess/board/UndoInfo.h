#pragma once

#include <cstdint>

namespace chess {

/** What Position::makeMove destroys and unMakeMove needs back. */
class UndoInfo {
public:
    int capturedPiece = 0;
    int castleMask = 0;
    int epSquare = 0;
    int halfMoveClock = 0;
    int fullMoveCounter = 0;   // the counter saturates at the int limit, so undo restores it
    std::int64_t hashKey = 0;  // the key before the move, so undo need not recompute it
};

}  // namespace chess
