#include "chess/board/ZobristKeys.h"

namespace chess {

// Constant-initialised, so the keys are in place before any code runs that could use them.
constinit const ZobristKeys zobristKeys = ZobristKeys::make();

}  // namespace chess
