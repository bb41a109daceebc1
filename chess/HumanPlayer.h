#pragma once

#include <cstddef>
#include <iostream>
#include <string>

#include "chess/Player.h"

namespace chess {

/** The player at the console: prints a prompt and reads one line per command. */
class HumanPlayer : public Player {
public:
    enum class ReadResult { LINE, END, TOO_LONG };

    /** Longer console lines are cut to this length; the rest of the line is dropped. */
    static constexpr std::size_t MAX_LINE = 4096;

    explicit HumanPlayer(std::istream& in = std::cin, std::ostream& out = std::cout);

    void useBook(bool) override {}
    void timeLimit(int, int) override {}
    bool isHumanPlayer() const override { return true; }
    /** An empty line repeats the last command; end of input or a read error gives "quit". */
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override;
    void clearTT() override {}

    /**
     * One line without its line end (and without a trailing carriage return). At most
     * maxLen characters are kept; on TOO_LONG the rest of the line has been skipped.
     * END: nothing could be read. Reads through the stream buffer, so nothing beyond
     * the line is consumed.
     */
    static ReadResult readLine(std::istream& is, std::string& line, std::size_t maxLen);

private:
    std::string lastCmd;
    std::istream& in;
    std::ostream& out;
};

} // namespace chess
