/*
 * Asks the console for a command, naming the side to move in the prompt, and remembers the last
 * non-empty answer.
 */
#include "chess/textmode/HumanPlayer.h"

#include "chess/textmode/LineReader.h"

namespace chess {

HumanPlayer::HumanPlayer(std::istream& in, std::ostream& out) : in(in), out(out) {}

std::string HumanPlayer::getCommand(Position pos, bool, const std::vector<Position>&) {
    out << "Enter move (" << (pos.whiteMove ? "white" : "black") << "):" << std::flush;
    std::string line;
    // A line cut at MAX_LINE is still taken as a command.
    if (LineReader::readLine(in, line, MAX_LINE) == LineReader::ReadResult::END)
        return "quit";
    if (line.empty())
        return lastCmd;
    lastCmd = line;
    return line;
}

}  // namespace chess
