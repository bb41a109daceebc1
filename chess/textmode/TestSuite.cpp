/*
 * Splits a suite line into a position and its best moves, and compares an answer with them.
 */
#include "chess/textmode/TestSuite.h"

#include "chess/board/ChessParseError.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"

namespace chess {

std::optional<TestSuite::Entry> TestSuite::readLine(const std::string& line) {
    if (line.empty() || line[0] == '#')
        return std::nullopt;
    const std::size_t bmIdx = line.find(" bm ");
    if (bmIdx == std::string::npos)
        throw ChessParseError("Missing \" bm \"");
    // Searched from behind " bm ", so a ';' in the position part does not end the moves.
    const std::size_t semiIdx = line.find(';', bmIdx + 4);
    if (semiIdx == std::string::npos)
        throw ChessParseError("Missing \";\" after the best moves");
    // "F bm e4 d4; x" gives the position text "F" and the best moves "e4 d4".
    Entry entry{TextIO::readFEN(line.substr(0, bmIdx)), line.substr(bmIdx + 4, semiIdx - (bmIdx + 4))};
    if (legalMoves(entry.pos).empty())
        throw ChessParseError("No legal moves in the position");
    return entry;
}

bool TestSuite::isCorrect(Position& pos, const std::string& bestMoves, const Move& answer) {
    for (const std::string& token : spaceSeparatedWords(bestMoves)) {
        const std::optional<Move> m = TextIO::stringToMove(pos, token);
        if (!m)
            throw ChessParseError("Invalid move " + token);
        if (m->equals(answer))
            return true;
    }
    // Reached after every best move was legal and none matched.
    return false;
}

}  // namespace chess
