#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chess/game/ComputerPlayer.h"
#include "chess/game/GameRecord.h"
#include "gui/Pgn.h"

namespace gui {

class JsonValue;

/** The answer to one command: status 200 or 4xx, and the JSON body. */
struct Reply {
    int status;
    std::string json;
};

/**
 * The one game the graphical front end shows: the game record and the computer player, the
 * page's commands, snapshots of the state and the engine's thinking as JSON. The computer
 * searches on a background thread; every search belongs to a generation of the game, and a
 * change of the game during a search stops it and discards its late answer.
 */
class GameSession {
public:
    /** Time per move the settings accept, in milliseconds. */
    static constexpr int MIN_TIME_MS = 100;
    static constexpr int MAX_TIME_MS = 60000;
    /** Longest game importpgn takes, in plies. */
    static constexpr int MAX_IMPORT_PLIES = 3000;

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
    enum class Side { NONE, WHITE, BLACK };
    struct Outcome;
    class Thinking;

    // Commands; each runs with commandMutex held and leaves the search joined or restarted.
    Outcome cmdMove(const JsonValue& req);
    Outcome cmdNew(const JsonValue& req);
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

    /** Ends the running search and joins it; discard: its answer is not played. */
    void stopSearch(bool discard);
    /** Starts the computer's move or the analysis when one is due; midRecord: also before the record's end. */
    void startSearchIfDue(bool midRecord = false);
    /** After a change: the search that is due, then the snapshot to every sink. */
    void afterChange();
    /** The search thread's body. */
    void runSearch(std::int64_t searchGeneration, bool analysis, chess::Position pos,
                   std::vector<chess::Position> history);
    /** Sends the snapshot to every sink; lock holds stateMutex and is released on the way. */
    void publish(std::unique_lock<std::mutex>& lock);
    void sendEvent(std::string_view event, const std::string& json);

    // With stateMutex held
    std::string snapshotLocked();
    bool computerToMove() const;
    bool isAlive();
    /** The legal move with coordinate text text, or nothing. */
    std::optional<chess::Move> findMove(std::string_view text);
    std::string pgnLocked();

    std::mutex commandMutex;  // one command at a time
    std::mutex stateMutex;    // everything below, shared with the search thread
    std::mutex sinkMutex;     // the sinks; taken after stateMutex when both are needed

    std::ostream quiet{nullptr};  // the player's book and search text go nowhere
    std::unique_ptr<chess::GameRecord> record;
    chess::ComputerPlayer computer;
    std::unique_ptr<Thinking> thinking;
    Side computerSide = Side::BLACK;
    bool bookOn = true;
    int timeMs = 1000;
    bool analyzing = false;
    PgnTags importedTags;
    std::int64_t generation = 0;

    std::thread searchThread;
    bool searching = false;
    bool searchIsAnalysis = false;
    std::atomic<bool> stopRequested{false};

    std::map<int, EventSink> sinks;
    int nextSinkId = 1;
};

}  // namespace gui
