/*
 * Chooses a front end by the argument list, runs it to its end and returns an exit status. The
 * tests run in order and text mode takes whatever is left, so an unknown command starts a text
 * game and prints no error. A text game can itself end by passing the console on to the UCI loop.
 */
#include "chess/entry/Main.h"

#include <cstdio>
#include <iostream>

#include "chess/board/DecimalNumber.h"
#include "chess/engine/Bench.h"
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
    if (const std::optional<int> depth = benchDepth(args))
        return bench(*depth);
    return textMode();
}

std::optional<int> Main::benchDepth(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "bench" || args.size() > 2)
        return std::nullopt;
    if (args.size() == 1)
        return Bench::DEFAULT_DEPTH;
    const std::optional<int> depth = DecimalNumber::parseInt(args[1]);
    // "bench 0" gives nothing here, so main falls through to text mode.
    if (!depth || *depth < 1)
        return std::nullopt;
    return depth;
}

int Main::bench(int depth) {
    Bench::Setup setup;
    setup.depth = depth;
    const Bench::Total total = Bench::run(Bench::positions(), setup, std::cout);
    std::cout << total.nodes << " nodes " << total.nps() << " nps\n" << std::flush;
    return 0;
}

int Main::textMode() {
    // Declared outside the try block, so that the game and both players are destroyed before the
    // UCI loop starts.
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
