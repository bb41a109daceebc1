#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/engine/RandomSource.h"
#include "chess/engine/RootMove.h"
#include "chess/engine/Search.h"
#include "chess/engine/SearchCallbacks.h"
#include "chess/engine/SearchLimits.h"
#include "chess/engine/StrengthLevel.h"
#include "chess/engine/TranspositionTable.h"

namespace chess {

/**
 * Runs the engine's searches for a front end: the table kept across searches, the stop flag,
 * the limits of the running search, the hold of a ponder or infinite answer, and the search
 * thread. A front end turns its commands into jobs and the reports into its own output.
 *
 * Two ways to run a job:
 * - run(): on the caller's thread; returns the result.
 * - start(): on the engine's own thread; returns at once and calls done with the result when
 *   the search has ended and no hold keeps it. stop() ends the job and returns once done has
 *   returned; a stop given after start() is kept however soon it comes, since start() resets
 *   the flag before the thread exists. A session whose state moved on since the start (a take
 *   back, a new game) calls cancel() instead: done is then not called at all, unless it had
 *   already begun, and cancel() too returns once the thread has ended. A new start() first
 *   stops the job still running. A start() from within done (a series of searches) queues
 *   its job to follow on the same thread once done has returned; a stop() or cancel() given
 *   meanwhile drops it, and then its done is never called.
 *
 * The table's generation is the front end's business (nextGeneration() on table()); the
 * engine never advances it. The front ends call the engine from one thread at a time; done
 * and the reports come on the search thread, never under the engine's lock.
 */
class Engine {
public:
    /** One search request. */
    struct Job {
        Position pos;
        /** The keys of the positions before pos, oldest first (for repetitions). */
        std::vector<std::int64_t> posHashList;
        /** The legal moves to search, in the order to try them; empty: nothing to search. */
        MoveList rootMoves;
        /** Score the root moves for ordering before the search (else they are searched as given). */
        bool orderRootMoves = false;
        SearchLimits limits;
        /** Keep the answer until release() or stop(): a ponder or infinite search. */
        bool hold = false;
        /** The answer, known without a search (a book move): it is only held and reported. */
        std::optional<Move> answer;
        /** The search's diagnostic printout, to verboseOut (std::cout when null). */
        bool verbose = false;
        std::ostream* verboseOut = nullptr;
    };

    struct Result {
        /** None when there was no move to play. Its score is the search's. */
        std::optional<Move> best;
        /** The table's legal reply to best, if it holds one. */
        std::optional<Move> ponder;
        /** All nodes searched. */
        std::int64_t nodes = 0;
        /** What the search found for each root move, best first; empty without a search. */
        std::vector<RootMove> rootMoves;
        /** The lines of the search (see Search::getLines); a level plays one of them as best. */
        std::vector<RootMove> lines;
    };

    using Done = std::function<void(const Result& result)>;

    static constexpr int MAX_THREADS = 256;

    /** How the engine searches; a job takes the settings of its start. */
    struct Settings {
        /** Threads a search runs on, 1 to MAX_THREADS; a strength level searches on one. */
        int threads = 1;
        /** Best lines the search keeps and reports (MultiPV), at least 1. */
        int multiPv = 1;
        /** Play at the level of elo; else skillLevel below StrengthLevel::MAX_SKILL sets one. */
        bool limitStrength = false;
        int elo = StrengthLevel::DEFAULT_ELO;
        int skillLevel = StrengthLevel::MAX_SKILL;

        std::optional<StrengthLevel> level() const { return StrengthLevel::of(limitStrength, elo, skillLevel); }
    };

    /** A table of 2^log2TableSize entries. */
    explicit Engine(int log2TableSize);
    /** Stops a running job, without waiting for a hold. */
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Settings& settings() const { return settings_; }
    /** Taken by the jobs started from now on; a running one keeps its own. */
    void setSettings(const Settings& s);
    /** Where a strength level draws its choices from (the shared source unless set). */
    void setRandomSource(RandomSource rnd);

    /** The table; change it only while no job runs. */
    TranspositionTable& table() { return tt; }
    const TranspositionTable& table() const { return tt; }

    Result run(Job job, const SearchCallbacks& callbacks = {});
    void start(Job job, SearchCallbacks callbacks, Done done);
    void stop();
    void cancel();
    /** Ends the hold: the answer goes out as soon as the search has ended. */
    void release();
    /** New time budgets for the running search (a ponder hit); both 0 stops it. */
    void setTimeLimits(int minTimeMs, int maxTimeMs);
    /** Whether a started job has not yet returned from done (or been cancelled). */
    bool isRunning();

    /** The table's move after m in pos, when it is a legal reply. */
    std::optional<Move> ponderMove(Position pos, const Move& m) const;

private:
    /** What run() and the thread do: search, choose a level's line, hold, find the ponder move. */
    Result execute(Job& job, Search* search, const std::optional<StrengthLevel>& level);
    /** The search of a job under the level, built on the caller's thread; null when nothing is to be searched. */
    std::unique_ptr<Search> makeSearch(Job& job, const SearchCallbacks& callbacks,
                                       const std::optional<StrengthLevel>& level);
    void joinThread();
    /** The engine's thread: runs the started job, then each job that a done queues. */
    void serve(Done done);

    /** A job that done started, to follow on the engine's thread. */
    struct Queued {
        Job job;
        SearchCallbacks callbacks;
        Done done;
        std::optional<StrengthLevel> level;
    };

    TranspositionTable tt;
    Settings settings_;
    RandomSource rnd = sharedRandom;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> holdFlag{false};

    /** The started job, the thread's while it runs: its search borrows the position's keys. */
    Job started;
    std::optional<StrengthLevel> startedLevel;
    std::unique_ptr<Search> startedSearch;
    std::thread thread;

    std::mutex mutex;  // guards the fields below
    /** The search under way, started or run; the target of setTimeLimits. */
    Search* active = nullptr;
    bool running = false;
    bool cancelled = false;
    bool answering = false;
    std::optional<Queued> queued;
};

}  // namespace chess
