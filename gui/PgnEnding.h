#pragma once

#include <optional>
#include <string>

#include "chess/game/GameRecord.h"
#include "gui/Pgn.h"

namespace gui {

/**
 * How a game's end is told in PGN: the Termination tag ("normal", "time forfeit",
 * "unterminated") and, for an end the board does not show, a comment before the result that
 * names it ("White loses on time"). Mate, stalemate and a lack of mating material need no words.
 */
struct PgnEnding {
    std::string termination;
    std::string comment;  // empty for an end on the board and for a game that goes on
};

PgnEnding pgnEnding(chess::GameRecord::GameState state);

/**
 * The end a game says it had, off the board: the one its comment names, else a loss on time
 * when its Termination tag says so; nothing when it says neither, or what it says is not its result.
 */
std::optional<chess::GameRecord::GameState> statedEnding(const PgnGame& game);

/**
 * Gives the record of a finished game, its moves played, the end its PGN had: the board's
 * when the board shows one, else the stated one, else a resignation or an agreed draw as
 * its result says, as games were kept before their ends were written.
 */
void restoreEnding(chess::GameRecord& record, const PgnGame& game);

}  // namespace gui
