#pragma once

#include <optional>
#include <string>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace chess {

/** The lines of a test-suite file ("<position> bm <moves>; ...") and the scoring of answers. */
class TestSuite {
public:
    /** One position of a suite and its best-move text. */
    struct Entry {
        Position pos;
        std::string bestMoves;  // moves separated by single spaces
    };

    /**
     * The entry of one line; nothing for an empty line or a comment ('#'). Throws
     * ChessParseError for a line without " bm " or ";", a bad position or one without legal
     * moves, NumberFormatError for a clock that is no number.
     */
    static std::optional<Entry> readLine(const std::string& line);

    /**
     * Whether answer is one of the best moves of pos, looked at in order until one matches.
     * Throws ChessParseError "Invalid move <text>" for a best move reached that is not legal.
     */
    static bool isCorrect(Position& pos, const std::string& bestMoves, const Move& answer);
};

}  // namespace chess
