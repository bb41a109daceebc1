#pragma once

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace chess {

// Legality for callers outside the search: they hold a position they must not change and ask
// once, so these work on a copy with a generator of their own. The search keeps its own
// generator and filters its pseudo-legal lists itself.

/** The legal moves of pos in generation order. */
MoveList legalMoves(const Position& pos);
/** Whether m (score aside) is among legalMoves(pos); any from, to and promotion may be asked. */
bool isLegal(const Position& pos, const Move& m);

}  // namespace chess
