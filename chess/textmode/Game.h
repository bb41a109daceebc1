#pragma once

#include <iostream>
#include <string>

#include "chess/engine/Evaluate.h"
#include "chess/game/GameRecord.h"
#include "chess/game/Player.h"

namespace chess {

/**
 * The text-mode game: the console loop and its command language over the game record,
 * with the two players who choose the moves. The players are not owned.
 */
class Game : public GameRecord {
public:
    /** Why the console loop ended. */
    enum class PlayResult { QUIT, UCI };

    Game(Player* whitePlayer, Player* blackPlayer, std::ostream& out = std::cout);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    /** A command, or else a legal move to record; false when it is neither (or the game is over). */
    bool processString(const std::string& str);
    /**
     * The text after "draw ": "rep [move]", "50 [move]", "offer move" or "accept"; false for
     * anything else and for an offer whose move is not legal (nothing is then kept).
     */
    bool handleDrawCmd(const std::string& drawCmd);
    /** Gives the side to move to the human if the computer has it. */
    void activateHumanPlayer();

    /**
     * Shows the position and asks the player to move until one answers "quit", or "uci":
     * then the players are gone and the caller starts the UCI loop on the same console.
     */
    PlayResult play();
    /** True when the text was a command and was carried out. */
    bool handleCommand(const std::string& moveStr);
    void showHelp();
    void listMoves();
    bool handleBookCmd(const std::string& bookCmd);
    /** "filename maxtime": searches every position of the file and scores the answers. */
    bool handleTestSuite(const std::string& cmd);

    /** Test-suite lines longer than this are refused. */
    static constexpr std::size_t MAX_SUITE_LINE = 65536;
    /** The most lines the computer can be asked to show: more would bury the board. */
    static constexpr int MAX_LINES = 10;

    Player* whitePlayer;
    Player* blackPlayer;

private:
    /** The record's reset, and the players forget their earlier searches. */
    void startNewGame();
    void swapPlayers();
    /** The "new960" command: a new game from Chess960 start position arg, or a random one. */
    void startChess960Game(const std::string& arg);
    /** The time command's argument; false after printing why it is no usable time. */
    bool handleTimeCmd(const std::string& arg);
    /**
     * "threads", "level" or "lines" (name) with its argument (empty: show the setting): the
     * computer players' engine settings, from their next search; false after printing why
     * the argument is no good or that no computer plays.
     */
    bool handleEngineSettingCmd(const std::string& name, const std::string& arg);
    /** Lets go of the players; play() returns UCI after the current command. */
    void handOverToUci();
    void print(const std::string& text);
    void println(const std::string& text);

    std::ostream& out;
    bool uciRequested = false;
    Evaluate eval;
};

}  // namespace chess
