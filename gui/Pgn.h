#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace gui {

using PgnTags = std::vector<std::pair<std::string, std::string>>;

/** One game as read from PGN text, its moves not yet checked against the rules. */
struct PgnGame {
    PgnTags tags;                    // in input order
    std::vector<std::string> moves;  // move texts of the main line, annotations removed
    std::string result = "*";        // the game termination marker, "*" when absent
    std::string endComment;          // the comment between the last move and the result, trimmed
};

/** The first game of text; nothing, and why in error, when its structure is broken. */
std::optional<PgnGame> readPgn(std::string_view text, std::string& error);

/** The games of a PGN file, each from its first tag line up to the next game's; text without games gives none. */
std::vector<std::string_view> splitPgnGames(std::string_view text);

/** The value of a tag, or nothing. */
std::optional<std::string> tagValue(const PgnTags& tags, std::string_view name);

/** The engine's SAN of a legal move with PGN's '=' before a promotion piece (e8=Q+). */
std::string pgnSan(chess::Position& pos, const chess::Move& m);

/**
 * The PGN text of a game: the tags in the order given (the caller puts the Seven Tag Roster
 * first), then the moves from start numbered from its move counter, then endComment in braces
 * unless it is empty, then result.
 */
std::string writePgn(const PgnTags& tags, const chess::Position& start, const std::vector<std::string>& sanMoves,
                     const std::string& result, const std::string& endComment = "");

}  // namespace gui
