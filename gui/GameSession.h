#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "gui/GuiGame.h"
#include "gui/SearchRunner.h"

namespace gui {

class JsonValue;

/** The answer to one command: status 200 or 4xx, and the JSON body. */
struct Reply {
    int status;
    std::string json;
};

/**
 * The one game the graphical front end shows, driven by the page's commands: the game, the
 * computer's searches on it, and the events that tell the page of both. A change of the game
 * during a search stops it and discards its late answer.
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
    /** The search time of a hint, and the review's times per position that it accepts. */
    static constexpr int HINT_TIME_MS = 500;
    static constexpr int MIN_REVIEW_MS = 50;
    static constexpr int MAX_REVIEW_MS = 10000;

    /** A new game: human White, computer Black. */
    GameSession();
    /** Stops and joins any search. */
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

    // For tests
    /** Waits until no search runs; false when one still runs after timeoutMs. */
    bool waitUntilIdle(int timeoutMs);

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
    /** Sends the snapshot to every sink; lock holds stateMutex and is released on the way. */
    void publish(std::unique_lock<std::mutex>& lock);
    void sendEvent(std::string_view event, const std::string& json);
    /** With stateMutex held. */
    std::string snapshotLocked();

    std::mutex commandMutex;  // one command at a time
    std::mutex stateMutex;    // the game and the search flags, shared with the search thread
    std::mutex sinkMutex;     // the sinks; taken after stateMutex when both are needed

    GuiGame game;
    bool searching = false;
    GuiGame::Due searchKind = GuiGame::Due::NOTHING;
    // Every event is numbered, so the page can tell the newest state whatever order events
    // reach it in: a snapshot carries the number it was published with, a thinking event its own.
    std::atomic<std::int64_t> eventSeq{0};
    std::int64_t publishedSeq = 0;

    std::map<int, EventSink> sinks;
    int nextSinkId = 1;

    // Last: its thread calls back into everything above.
    SearchRunner runner;
};

}  // namespace gui
