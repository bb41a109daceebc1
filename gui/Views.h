#pragma once

#include <cstdint>
#include <string>

#include "gui/GuiGame.h"
#include "gui/ThinkingReport.h"

namespace gui {

/**
 * What the page is shown of the game: everything it draws, as one JSON object. thinking: the
 * computer searches its move; seq: the number of the event that carries it.
 */
std::string snapshotJson(GuiGame& game, bool thinking, std::int64_t seq);

/** The thinking event numbered seq: the line from White's side, its legal start in SAN and in coordinates. */
std::string thinkingJson(const ThinkingReport& report, std::int64_t seq);

/** The game as PGN, up to the current move; an imported game keeps its own tags. */
std::string gamePgn(GuiGame& game);

}  // namespace gui
