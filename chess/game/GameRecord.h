#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/board/UndoInfo.h"
#include "chess/game/DrawClaim.h"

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
        TIME_WHITE,  // White's time ran out
        TIME_BLACK,
        DRAW_TIME,  // a side's time ran out, but the other cannot mate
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
    /**
     * The side's time has run out: it loses, unless the other side has only its king, or its
     * king and one knight or bishop, and so no way to mate; then the game is drawn.
     */
    void timeOut(bool white);
    /** Records m with the pending offer; false when m is not legal or the game is over. */
    bool playMove(const Move& m);
    /** Plays m with a draw offer; false, and nothing kept, when m is not legal or the game is over. */
    bool offerDraw(const Move& m);
    /**
     * The game is drawn when the claim holds; else it is an offer, with its move played if it
     * has one. False, and nothing changes, when its move is not legal or the game is over.
     */
    bool claimDraw(const DrawClaim& claim);
    /** Draws the game when the last move came with an offer; false when there was none. */
    bool acceptDraw();
    bool claimHolds(const DrawClaim& claim) const;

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
