#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board/Move.h"
#include "chess/game/ComputerPlayer.h"
#include "chess/game/GameClock.h"
#include "chess/game/GameRecord.h"
#include "gui/Pgn.h"
#include "gui/Review.h"

namespace gui {

/**
 * The game the page shows: the record, the side the computer plays and the settings of its
 * search. The generation dates the game: every change bumps it, and a search or a report of
 * an older generation is stale. Not guarded: the session holds its lock around every use.
 */
class GuiGame {
public:
    enum class Side { NONE, WHITE, BLACK };
    using GameState = chess::GameRecord::GameState;
    /** How a game that ended was ended, kept while an earlier move of it is looked at. */
    struct Ending {
        GameState draw = GameState::ALIVE;
        GameState resign = GameState::ALIVE;
    };
    /** What the computer is to search now. */
    enum class Due { NOTHING, MOVE, ANALYSIS, REVIEW, HINT };

    chess::GameRecord record;
    Side computerSide = Side::BLACK;
    bool bookOn = true;
    int timeMs = 1000;
    /** The computer's strength level as a rating; none: full strength. */
    std::optional<int> elo;
    bool analyzing = false;
    /** The lines an analysis shows (MultiPV). */
    int lines = 1;
    /** Threads of the computer's searches and of the analysis, the review's and the hint's. */
    int computerThreads = defaultThreads();
    int analysisThreads = defaultThreads();

    /** The machine's cores, at least one; half of them, at least one. */
    static int cores();
    static int defaultThreads();
    /** The tags of an imported game, which its export keeps. */
    PgnTags importedTags;
    std::int64_t generation = 0;
    /** The game's clocks; a base time of 0: no clocks, timeMs a move. */
    chess::GameClock clock;
    /** Who played a move: the human, or the computer at the level it played with (none: full strength). */
    struct Mover {
        bool computer = false;
        std::optional<int> elo;
    };
    /** For each ply of the record: who played it. */
    std::vector<Mover> movers;
    /** The ending of the record while an earlier move is shown. */
    std::optional<Ending> heldEnding;
    /** The finished game is in the library. */
    bool archived = false;

    bool timed() const { return clock.control().baseMs > 0; }
    /** A new game's clocks: the control given, none for a base time of 0. */
    void setTimeControl(chess::TimeControl control) { clock = chess::GameClock(control); }
    /** The human's move, with a draw offer or not; false when it is not legal. */
    bool humanMove(const chess::Move& m, bool offerDraw, std::int64_t now);
    /** The human's draw claim, with or without a move. */
    void humanClaim(const chess::DrawClaim& claim, std::int64_t now);
    /** The clocks as the game now stands: the mover's runs while the game goes on at the record's end. */
    void settleClock(std::int64_t now);
    /** Ends the game when the mover's time has run out by now; true when it did. */
    bool settleFlag(std::int64_t now);
    /** The state at the end of the record, also while an earlier move is shown. */
    GameState finalState() const;
    /** Who played a side: the computer, the human or both; before its first move, who is to. */
    std::string playerName(bool white) const;
    /** The level of the computer that played every move of a side, if it played them all at one level. */
    std::optional<int> playerElo(bool white) const;
    /** The review of the game's positions, saved with it. */
    GameReview review;
    /** A hint was asked for and is being searched. */
    bool hintWanted = false;
    /** The hint found for the game at hintGeneration: shown while the game is still there. */
    std::optional<chess::Move> hint;
    std::int64_t hintGeneration = -1;

    bool computerToMove() const;
    bool isAlive();
    /** No taken-back move is waiting to be redone. */
    bool atEnd() const;
    /** The legal move that text names in coordinates or SAN, or nothing. */
    std::optional<chess::Move> findMove(std::string_view text);
    /** A castling as a person drags it, in coordinates (e1h1, e1g1), with the move it stands for. */
    struct CastleGesture {
        std::string text;
        chess::Move move;
    };
    /**
     * The drags of the king that castle besides the move's own text: onto its rook, onto its
     * destination, or two squares towards the rook, where no other legal move has that text.
     */
    std::vector<CastleGesture> castleGestures();
    /**
     * While the record is reviewed the computer waits to be asked; midRecord: it is asked. A
     * hint asked for comes first, then a running review.
     */
    Due searchDue(bool midRecord);

    /** The hint for the game as it is now, if one was found. */
    std::optional<chess::Move> currentHint() const;

    /** The computer's answer, found at level elo: its move, or its draw claim with or without one. */
    void play(const chess::ComputerPlayer::Decision& decision, std::optional<int> elo, std::int64_t now);
    /** Back to the human's previous turn, past the computer's moves; false when there is none. */
    bool undoToHumansTurn();
    /** Forward to the human's next turn, or to the end of the record. */
    void redoToHumansTurn();
    void goTo(int ply);
    /** The human resigns, also while the computer is to move; with two humans the side to move. */
    void resignForHuman();
    /** As in text mode, the human takes the side to move of a new record. */
    void humanTakesTheMove();
    void swapSides();

private:
    /** The computer is to move at ply of the record. */
    bool computerAt(int ply) const;
    /** Who played the moves of a side; before its first move, the computer if it is to play it. */
    std::vector<Mover> moversOf(bool white) const;
};

/** "white", "black" or "none". */
const char* sideName(GuiGame::Side side);
/** The side of that name, or nothing. */
std::optional<GuiGame::Side> sideNamed(std::string_view name);
/** The name of a game state in the page's and the save file's words ("alive", "white_mate" ...). */
const char* gameStateName(GuiGame::GameState state);
/** The state of that name, or nothing. */
std::optional<GuiGame::GameState> gameStateNamed(std::string_view name);

}  // namespace gui
