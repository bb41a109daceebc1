#include "chess/entry/Main.h"

#include <cstdio>
#include <iostream>

#include "chess/engine/Book.h"
#include "chess/game/ComputerPlayer.h"
#include "chess/textmode/Game.h"
#include "chess/textmode/HumanPlayer.h"
#include "gui/GuiMain.h"
#include "uci/UCIProtocol.h"

namespace chess {

int Main::main(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "gui")
        return gui::guiMain();
    if (args.size() == 1 && args[0] == "uci") {
        uci::UCIProtocol::main(args);
        return 0;
    }
    return textMode();
}

int Main::textMode() {
    Game::PlayResult result;
    try {
        HumanPlayer human(std::cin, std::cout);
        ComputerPlayer computer(std::cout);
        Game game(&human, &computer, std::cout);
        game.handleCommand("new");
        result = game.play();
    } catch (const Book::BookError&) {
        // The book has printed what is wrong with it.
        std::cout << std::flush;
        return 1;
    }
    if (result == Game::PlayResult::UCI) {
        // The console goes on as engine mode; the text game is not resumed.
        uci::UCIProtocol::main({});
        std::fflush(stdout);
        std::cout << std::flush;
    }
    return 0;
}

}  // namespace chess
