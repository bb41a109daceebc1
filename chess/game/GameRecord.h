#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/board/UndoInfo.h"

namespace chess {

/**
 * The record of one game: the moves from the start position with undo and redo, which
 * moves carried a draw offer, claimed or agreed draws and resignation, and the game state
 * decided from them. Knows no players and prints nothing; every front end plays on it.
 */
class GameRecord {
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

    /** A record at the standard start position. */
    GameRecord();

    /** Empty lists at the standard start position, no offer, claim or resignation. */
    void newGame();
    /** A fresh record that starts from newPos. */
    void setPos(const Position& newPos);
    bool undoMove();
    bool redoMove();
    /** The side to move resigns; nothing once the game is over. */
    void resign();
    /** Records the legal move that text names, with the pending offer; false when there is none or the game is over. */
    bool playMove(const std::string& text);
    /**
     * The text after "draw ": "rep [move]", "50 [move]", "offer move" or "accept"; false for
     * anything else and for an offer whose move is not legal (nothing is then stored).
     */
    bool handleDrawCmd(const std::string& drawCmd);

    /** A repetition claim holds, for the position after m when given, else for the current one. */
    bool canClaimRepetition(const std::optional<Move>& m) const;
    /** A fifty-move claim holds, for the position after m when given, else for the current one. */
    bool canClaimFifty(const std::optional<Move>& m) const;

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
    /** The position the record starts from. */
    Position startPosition() const;

    static std::string gameStateMessage(GameState state);
    /** "1-0", "0-1", "1/2-1/2", or empty while the game goes on. */
    static std::string resultToken(GameState state);

    Position pos;
    MoveList moveList;
    std::vector<UndoInfo> uiInfoList;
    std::vector<bool> drawOfferList;
    int currentMove = 0;
    bool pendingDrawOffer = false;
    GameState drawState = GameState::ALIVE;
    GameState resignState = GameState::ALIVE;
};

}  // namespace chess
