#pragma once

#include <cstddef>
#include <iostream>
#include <string>

#include "chess/game/Player.h"

namespace chess {

/** The player at the console: prints a prompt and reads one line per command. */
class HumanPlayer : public Player {
public:
    /** Longer console lines are cut to this length; the rest of the line is dropped. */
    static constexpr std::size_t MAX_LINE = 4096;

    explicit HumanPlayer(std::istream& in = std::cin, std::ostream& out = std::cout);

    void useBook(bool) override {}
    void timeLimit(int, int) override {}
    bool isHumanPlayer() const override { return true; }
    /** An empty line repeats the last command; end of input or a read error gives "quit". */
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override;
    void clearTT() override {}

private:
    std::string lastCmd;
    std::istream& in;
    std::ostream& out;
};

}  // namespace chess
