#pragma once

#include <string>

#include "gui/GuiGame.h"
#include "gui/ThinkingReport.h"

namespace gui {

/** What the page is shown of the game: everything it draws, as one JSON object. thinking: the computer searches its
 * move. */
std::string snapshotJson(GuiGame& game, bool thinking);

/** A thinking event: the line from White's side, its legal start in SAN and in coordinates. */
std::string thinkingJson(const ThinkingReport& report);

/** The game as PGN, up to the current move; an imported game keeps its own tags. */
std::string gamePgn(GuiGame& game);

}  // namespace gui
