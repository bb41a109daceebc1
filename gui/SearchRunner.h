#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <optional>

#include "chess/board/Position.h"
#include "chess/engine/ClockTime.h"
#include "chess/game/ComputerPlayer.h"
#include "gui/Review.h"
#include "gui/ThinkingReport.h"

namespace gui {

/**
 * The computer's searches for the graphical front end, one at a time on the engine's thread.
 * A search ends in the computer's decision (a book move, a searched move, a draw claim), and
 * reports its thinking on the way: every completed depth, the rest throttled.
 */
class SearchRunner {
public:
    struct Request {
        std::int64_t generation = 0;
        /** Searches until stopped, without the book; its decision is of no use. */
        bool analysis = false;
        bool book = true;
        /** The computer's thinking time, from its time a move or its clock. */
        chess::ThinkingTime time;
        /** The lines an analysis shows, 1 to 5. */
        int lines = 1;
        int threads = 1;
        /** The computer's strength level as a rating; none: full strength. Never for an analysis. */
        std::optional<int> elo;
        chess::Position pos;
        std::vector<chess::Position> history;
    };
    using Decision = chess::ComputerPlayer::Decision;
    /** Called on the search thread; must not call back into the runner. */
    using ReportSink = std::function<void(const ThinkingReport& report)>;
    /** Called on the search thread when a search ends. */
    using DoneSink = std::function<void(const Request& request, const Decision& decision)>;

    SearchRunner(ReportSink report, DoneSink done);
    /** Stops any search. */
    ~SearchRunner();
    SearchRunner(const SearchRunner&) = delete;
    SearchRunner& operator=(const SearchRunner&) = delete;

    /** Starts a search once the previous one has called its done sink. */
    void start(const Request& request);

    /** What a quiet search found: none of either when it was stopped before its first line. */
    struct Evaluation {
        std::optional<chess::Move> best;
        std::optional<SideScore> score;
    };
    /** Called on the search thread; may start the next search (it follows once this returns). */
    using EvaluationDone = std::function<void(const Evaluation& evaluation)>;
    /**
     * A search of pos for timeMs without the book and without reports, for the best move and
     * its score (a review, a hint). Like start(), also from within a done sink.
     */
    void evaluate(const chess::Position& pos, const std::vector<chess::Position>& history, int timeMs, int threads,
                  EvaluationDone evaluationDone);
    /** Ends the running search at once, however soon after its start, and waits until it has called its done sink. */
    void stop();
    /** Only while no search runs. */
    void clearTT();

private:
    class Thinking;

    ReportSink report;
    DoneSink done;
    /** Reports of a search being stopped are of a position the page no longer shows. */
    std::atomic<bool> stopping{false};
    /** The running search reports nothing: an evaluation. */
    std::atomic<bool> quietSearch{false};
    std::ostream quiet{nullptr};  // the player's book and search text go nowhere
    std::unique_ptr<Thinking> thinking;
    chess::ComputerPlayer computer;
};

}  // namespace gui
