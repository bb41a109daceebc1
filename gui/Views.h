#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "gui/GameLibrary.h"
#include "gui/GuiGame.h"
#include "gui/ThinkingReport.h"

namespace gui {

/**
 * What the page is shown of the game: everything it draws, as one JSON object. thinking: the
 * computer searches its move; seq: the number of the event that carries it; now: the steady
 * clock the game's clocks run on; problem: what the page must be told of the saved games, if any.
 */
std::string snapshotJson(GuiGame& game, bool thinking, std::int64_t seq, std::int64_t now, const std::string& problem);

/** The thinking event numbered seq: the line from White's side, its legal start in SAN and in coordinates. */
std::string thinkingJson(const ThinkingReport& report, std::int64_t seq);

/** The whole game as PGN with its result, whichever move is shown; an imported game keeps its own tags. */
std::string gamePgn(const GuiGame& game);

/** The library's list for the page. */
std::string libraryJson(const std::vector<GameLibrary::Entry>& entries);

}  // namespace gui
