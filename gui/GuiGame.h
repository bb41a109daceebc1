#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board/Move.h"
#include "chess/game/ComputerPlayer.h"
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

    /** The computer's answer: its move, or its draw claim with or without one. */
    void play(const chess::ComputerPlayer::Decision& decision);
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
};

}  // namespace gui
