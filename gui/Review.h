#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/game/GameRecord.h"

namespace gui {

class JsonValue;

/** A search's score for the side to move: centipawns, or moves to mate (0: mated on the board). */
struct SideScore {
    int value = 0;
    bool isMate = false;
};

/** The mover's expected score (0 to 1) for a score: 1 / (1 + 10^(-cp/400)); a mate counts as 1 or 0. */
double expectedScore(const SideScore& score);

/** What a move gave away of the mover's expected score; before and after as for classifyMove. */
double expectedLoss(const SideScore& before, const SideScore& after);

enum class MoveQuality { GOOD, INACCURACY, MISTAKE, BLUNDER };

/**
 * How much of the mover's expected score a move gives away: at least 0.07 an inaccuracy, 0.14
 * a mistake, 0.25 a blunder. From an equal position these are losses of 50, 100 and 200
 * centipawns; in a won or lost position it takes more. The engine's own choice is never marked.
 * before: the score of the position the move was played in; after: of the position it made,
 * each for its own side to move.
 */
MoveQuality classifyMove(const SideScore& before, const SideScore& after, bool playedTheBest);

/** One position of a reviewed game: the score of a fixed-time search and its best move. */
struct ReviewedPosition {
    SideScore score;
    /** None in a position without legal moves. */
    std::optional<chess::Move> best;
};

/**
 * The review of a game: a fixed-time search of each of its positions, from the start to the
 * end of the record. It covers the moves it began with and keeps its results while they are
 * the start of the game; a record that departs from them drops it.
 */
class GameReview {
public:
    /** Default search time per position: a 40-move game in about 25 seconds. */
    static constexpr int DEFAULT_TIME_MS = 300;

    /** Covers r's moves from now on, keeping the results of a review that still fits. */
    void begin(const chess::GameRecord& r, int timeMs);
    /** After a change of the record: a review of other moves is dropped; a running one stops when the moves changed. */
    void fit(const chess::GameRecord& r);
    void clear() { *this = GameReview(); }

    /** A search still to do: the index of the position (0: the start), the position and those before it. */
    struct Task {
        int index = 0;
        chess::Position pos;
        std::vector<chess::Position> history;
    };
    /** The next position to search; nothing when every position has its result. */
    std::optional<Task> next() const;
    void record(int index, const ReviewedPosition& result);

    bool empty() const { return positions.empty(); }
    /** It covers every move of r. */
    bool covers(const chess::GameRecord& r) const { return !empty() && moves.size() == r.moveList.size(); }
    bool complete() const;
    int searched() const;

    /** The review as the page shows it: progress, a score a position, a mark a move. */
    std::string json() const;
    /** Its results as a game's save keeps them. */
    std::string savedJson() const;
    /** The results of savedJson for the moves of r, not running; false, and no review, when they do not fit r. */
    bool restore(const chess::GameRecord& r, const JsonValue& saved);

    bool running = false;
    int timeMs = DEFAULT_TIME_MS;

private:
    chess::Position start;
    std::vector<chess::Move> moves;
    /** One a position, moves.size() + 1 of them; empty: no review. */
    std::vector<std::optional<ReviewedPosition>> positions;
};

}  // namespace gui
