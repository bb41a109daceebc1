#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "chess/Evaluate.h"
#include "chess/Move.h"
#include "chess/MoveGen.h"
#include "chess/Player.h"
#include "chess/Position.h"
#include "chess/UndoInfo.h"

namespace chess {

/**
 * One text-mode game: the record of moves with undo and redo, draw offers and
 * claims, resignation, and the console loop with its command language.
 * The players are not owned.
 */
class Game {
public:
    enum class GameState {
        ALIVE,
        WHITE_MATE,
        BLACK_MATE,
        WHITE_STALEMATE,
        BLACK_STALEMATE,
        DRAW_REP,
        DRAW_50,
        DRAW_NO_MATE,
        DRAW_AGREE,
        RESIGN_WHITE,
        RESIGN_BLACK,
    };

    /** Why the console loop ended. */
    enum class PlayResult { QUIT, UCI };

    Game(Player* whitePlayer, Player* blackPlayer, std::ostream& out = std::cout);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The record
    /** A command, or else a legal move to record; false when it is neither (or the game is over). */
    bool processString(const std::string& str);
    /** The text after "draw ": "rep [move]", "50 [move]", "offer move" or "accept". */
    bool handleDrawCmd(const std::string& drawCmd);
    GameState getGameState();
    /** The game-over message; empty while the game goes on. */
    std::string getGameStateString();
    bool insufficientMaterial() const;
    std::string getMoveListString();
    /** The last move played came with a draw offer. */
    bool haveDrawOffer() const;
    std::optional<Move> getLastMove() const;
    /** The positions before the current one back to the last irreversible move, oldest first. */
    std::vector<Position> getHistory() const;
    /** Gives the side to move to the human if the computer has it. */
    void activateHumanPlayer();

    // The console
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

    static std::string gameStateMessage(GameState state);
    /** "1-0", "0-1", "1/2-1/2", or empty while the game goes on. */
    static std::string resultToken(GameState state);

    /** Test-suite lines longer than this are refused. */
    static constexpr std::size_t MAX_SUITE_LINE = 65536;

    Position pos;
    MoveList moveList;
    std::vector<UndoInfo> uiInfoList;
    std::vector<bool> drawOfferList;
    int currentMove = 0;
    bool pendingDrawOffer = false;
    GameState drawState = GameState::ALIVE;
    GameState resignState = GameState::ALIVE;
    Player* whitePlayer;
    Player* blackPlayer;

private:
    void newGame();
    void setPos(const Position& newPos);
    bool undoMove();
    bool redoMove();
    void resign();
    void swapPlayers();
    /** The time command's argument; false after printing why it is no usable time. */
    bool handleTimeCmd(const std::string& arg);
    /** Lets go of the players; play() returns UCI after the current command. */
    void handOverToUci();
    void print(const std::string& text);
    void println(const std::string& text);
    MoveList legalMoves(const Position& p);

    std::ostream& out;
    bool uciRequested = false;
    MoveGen moveGen;
    Evaluate eval;
};

} // namespace chess
