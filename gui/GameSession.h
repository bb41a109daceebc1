#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "gui/GuiGame.h"
#include "gui/SearchRunner.h"

namespace gui {

class GameStore;
class JsonValue;

/** The answer to one command: status 200 or 4xx, and the JSON body. */
struct Reply {
    int status;
    std::string json;
};

/**
 * The one game the graphical front end shows, driven by the page's commands: the game, the
 * computer's searches on it, and the events that tell the page of both. A change of the game
 * during a search stops it and discards its late answer. With a store, the game is saved after
 * every change and resumed from it, and finished games go to the library.
 */
class GameSession {
public:
    /** Time per move the settings accept, in milliseconds. */
    static constexpr int MIN_TIME_MS = 100;
    static constexpr int MAX_TIME_MS = 60000;
    /** The analysis lines the settings accept. */
    static constexpr int MAX_LINES = 5;
    /** Longest game importpgn takes, in plies. */
    static constexpr int MAX_IMPORT_PLIES = 3000;
    /** Longest game and largest increment a clock takes, in milliseconds. */
    static constexpr int MAX_CLOCK_MS = 3 * 60 * 60 * 1000;
    static constexpr int MAX_INCREMENT_MS = 60 * 1000;
    /** Analysis stops once no page has watched it for this long, and goes on when one connects. */
    static constexpr int NO_PAGE_GRACE_MS = 3000;
    /** The search time of a hint, and the review's times per position that it accepts. */
    static constexpr int HINT_TIME_MS = 500;
    static constexpr int MIN_REVIEW_MS = 50;
    static constexpr int MAX_REVIEW_MS = 10000;

    /**
     * The game saved in store when it has one, else a new game: human White, computer Black.
     * Without a store nothing is saved. store must outlive the session.
     */
    explicit GameSession(GameStore* store = nullptr);
    /** Stops any search and saves the game with its clocks as they stand. */
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    /**
     * One command from the page: name is the path tail after /api/, body the JSON request
     * body. Thread-safe; blocks on a running search only as long as it takes to stop it.
     */
    Reply handle(std::string_view name, std::string_view body);
    /** The current full snapshot. */
    std::string snapshotJson();

    using EventSink = std::function<void(std::string_view event, std::string_view json)>;
    /**
     * Calls sink("snapshot", ...) at once, then for every later change, and sink("thinking", ...)
     * while the engine searches. Sinks may be called from the search thread, must not block
     * long and must not call back into the session.
     */
    int subscribe(EventSink sink);
    void unsubscribe(int id);

    /** What went wrong with the saved games, for the person: empty when nothing did. */
    std::string problem();

    // For tests
    /** Waits until no search runs; false when one still runs after timeoutMs. */
    bool waitUntilIdle(int timeoutMs);
    /** A search runs, the computer's or the analysis. */
    bool searchRuns();

private:
    struct Outcome;

    // Commands; each runs with commandMutex held and leaves the search ended or restarted.
    Outcome cmdMove(const JsonValue& req);
    Outcome cmdNew(const JsonValue& req);
    /** A new game from Chess960 start position "number" (0-959), or a random one. */
    Outcome cmdNew960(const JsonValue& req);
    /** cmdNew's game, from start when one is given. */
    Outcome startNewGame(const JsonValue& req, const std::optional<chess::Position>& start);
    Outcome cmdComputer(const JsonValue& req);
    Outcome cmdSwap(const JsonValue& req);
    Outcome cmdMoveNow(const JsonValue& req);
    Outcome cmdUndo(const JsonValue& req);
    Outcome cmdRedo(const JsonValue& req);
    Outcome cmdGoto(const JsonValue& req);
    Outcome cmdSettings(const JsonValue& req);
    Outcome cmdAnalyze(const JsonValue& req);
    Outcome cmdSetPos(const JsonValue& req);
    Outcome cmdPgn(const JsonValue& req);
    Outcome cmdImportPgn(const JsonValue& req);
    Outcome cmdDraw(const JsonValue& req);
    Outcome cmdResign(const JsonValue& req);
    Outcome cmdLibrary(const JsonValue& req);
    Outcome cmdOpenLibrary(const JsonValue& req);
    /** A game from PGN text, every move checked first; fromLibrary: a finished game opened to look at. */
    Outcome importGame(const std::string& text, bool fromLibrary);
    Outcome cmdReview(const JsonValue& req);
    Outcome cmdHint(const JsonValue& req);

    /** A step of a command on the game, run with the state locked; an error refuses the command. */
    using Step = std::function<Outcome(GuiGame& game)>;
    /**
     * The way every command changes the game. precondition, when given, may refuse it before
     * anything happens. Then the search stops and its answer is dropped, change runs, and unless
     * it refuses the generation moves on; the search that is due starts, and the page hears of
     * the new state.
     */
    Outcome changeGame(const Step& precondition, const Step& change);
    /** Refuses unless the game goes on and the human is to move. */
    static Outcome humansTurn(GuiGame& game);
    /** Refuses a move before the record's end unless the request says truncate. */
    static Outcome newLineAllowed(GuiGame& game, const JsonValue& req);
    /** Ends the game when the mover's time has run out; with commandMutex held. */
    void settleFlagIfDue();
    /** The timer thread: flag falls, and analysis paused while no page is open. */
    void watch();
    /** With stateMutex held: no page has been connected for the grace time. */
    bool noPage(std::int64_t now) const;
    /** On the search thread: a report goes out once the snapshot of its game is out. */
    void reportThinking(const ThinkingReport& report);
    /** Ends the running search and waits for its answer; discard: the answer is not played. */
    void stopSearch(bool discard);
    /** Starts the computer's move or the analysis when one is due; midRecord: also before the record's end. */
    void startSearchIfDue(bool midRecord = false);
    /** startSearchIfDue with stateMutex held, also on the search thread from a done: the search follows it. */
    void startDueLocked(bool midRecord);
    /** On the search thread: plays the answer of a search that is still current. */
    void searchDone(const SearchRunner::Request& request, const SearchRunner::Decision& decision);
    /** On the search thread: the results of a hint's and a review's search of that generation. */
    void hintDone(std::int64_t generation, const SearchRunner::Evaluation& evaluation);
    void reviewDone(std::int64_t generation, int index, const SearchRunner::Evaluation& evaluation);
    /**
     * Sends the snapshot to every sink and saves the game, a finished one also to the library;
     * lock holds stateMutex and is released on the way.
     */
    void publish(std::unique_lock<std::mutex>& lock);
    /** The game saved, with saveMutex held; what went wrong goes to problem and standard error. */
    void save(const std::string& json, const std::string& finishedPgn);
    /** With stateMutex held. */
    std::string snapshotLocked();

    std::mutex commandMutex;  // one command at a time
    std::mutex stateMutex;    // the game and the search flags, shared with the search thread
    std::mutex sinkMutex;     // the sinks; taken after stateMutex when both are needed
    std::mutex saveMutex;     // the files; taken after sinkMutex, so saves are in the order of the changes
    std::mutex problemMutex;  // storeProblem; taken last

    GameStore* store;
    GuiGame game;
    std::string storeProblem;
    bool searching = false;
    GuiGame::Due searchKind = GuiGame::Due::NOTHING;
    // Every event is numbered, so the page can tell the newest state whatever order events
    // reach it in: a snapshot carries the number it was published with, a thinking event its own.
    std::atomic<std::int64_t> eventSeq{0};
    std::int64_t publishedSeq = 0;
    // The newest report of a search whose snapshot has not gone out yet.
    std::int64_t publishedGeneration = 0;
    std::optional<ThinkingReport> pendingReport;

    // The pages connected, and since when none is (steady ms).
    int pages = 0;
    std::int64_t noPageSince = 0;
    bool analysisWaits = false;    // analysis is due but was not started, for want of a page
    std::condition_variable wake;  // with stateMutex: the timer has something to look at
    bool quitting = false;

    std::map<int, EventSink> sinks;
    int nextSinkId = 1;

    // Their threads call back into everything above.
    SearchRunner runner;
    std::thread timer;
};

}  // namespace gui
