/*
 * Runs one game for the pages that watch it: named commands with JSON bodies change it, background
 * searches supply moves, hints, analysis and reviews, and subscribed sinks receive the results as
 * events. Commands run one at a time under commandMutex, most of them through changeGame(), which
 * stops the search, changes the game, starts the search that is due and publishes. Raising
 * game.generation makes the answers of earlier searches stale. A timer thread settles fallen flags
 * and pauses analysis when no page is open. Locks are taken in the order commandMutex, stateMutex,
 * sinkMutex, saveMutex, with problemMutex innermost.
 */
#include "gui/GameSession.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "chess/board/Clock.h"
#include "chess/board/TextIO.h"
#include "chess/engine/RandomSource.h"
#include "gui/GameLibrary.h"
#include "gui/GameStore.h"
#include "gui/Json.h"
#include "gui/PgnEnding.h"
#include "gui/Views.h"

namespace gui {

using chess::GameRecord;
using chess::Move;
using chess::Position;
using chess::TextIO;
using Side = GuiGame::Side;

/** What a command did: status 200 with extra reply members, or an error message. */
struct GameSession::Outcome {
    int status = 200;
    std::string error;
    // Name and finished JSON text of one more reply member, which handle() adds as it stands; an
    // empty key adds nothing.
    std::string extraKey;
    std::string extraJson;

    static Outcome fail(int status, std::string message) { return Outcome{status, std::move(message), "", ""}; }
    bool ok() const { return status == 200; }
};

namespace {

/** A string member; nothing when it is missing or no string. */
std::optional<std::string> stringMember(const JsonValue& req, const char* name) {
    const JsonValue* v = req.get(name);
    if (v == nullptr || v->type != JsonValue::Type::STRING)
        return std::nullopt;
    return v->string;
}

/** An optional bool member: false when absent; nothing when present but not a bool. */
std::optional<bool> boolMember(const JsonValue& req, const char* name) {
    const JsonValue* v = req.get(name);
    if (v == nullptr)
        return false;
    if (v->type != JsonValue::Type::BOOL)
        return std::nullopt;
    return v->boolean;
}

/** The threads the settings accept: the machine's cores. */
int maxThreads() {
    return std::min(GuiGame::cores(), chess::Engine::MAX_THREADS);
}

/** A number of a request within lo..hi, however large or small it was. */
int clamped(double x, int lo, int hi) {
    // The limits are compared as doubles before the conversion, because converting a double
    // outside the range of int is undefined: 1e300 within 1..10 gives 10.
    return x < lo ? lo : x > hi ? hi : int(x);
}

// An error quotes what it refuses; past this many bytes the quote is cut, so that a huge
// request is not sent back whole.
constexpr std::size_t MAX_ERROR_BYTES = 160;

std::string shortened(const std::string& message) {
    if (message.size() <= MAX_ERROR_BYTES)
        return message;
    // message[end] is the first byte left out. If it continues a character, the cut moves back to
    // where that character starts: a two-byte character at bytes 159 and 160 makes the cut 159,
    // and the character is dropped whole.
    std::size_t end = MAX_ERROR_BYTES;
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        end--;  // not inside a UTF-8 sequence
    return message.substr(0, end) + "…";
}

/** Whether a PGN Variant tag names Chess960, as the programs that write one spell it. */
bool isChess960Variant(const std::optional<std::string>& variant) {
    if (!variant)
        return false;
    // Case, spaces and hyphens do not count: "Fischer-Random" becomes "fischerrandom". The cast to
    // unsigned char is needed because tolower() is undefined for negative values.
    std::string v;
    for (const char c : *variant)
        if (c != ' ' && c != '-')
            v += char(std::tolower(static_cast<unsigned char>(c)));
    return v == "chess960" || v == "fischerandom" || v == "fischerrandom" || v == "960";
}

}  // namespace

// ---------------------------------------------------------------- life, events, snapshots

GameSession::GameSession(GameStore* store)
    : store(store), runner([this](const ThinkingReport& report) { reportThinking(report); },
                           [this](const SearchRunner::Request& request, const SearchRunner::Decision& decision) {
                               searchDone(request, decision);
                           }) {
    // The session begins without a page, so the grace time of noPage() counts from here.
    noPageSince = chess::steadyMillis();
    if (store != nullptr) {
        // No search has been started and the timer does not run yet, so game and storeProblem are
        // used here without their mutexes. When nothing was loaded, the default game stays.
        if (std::optional<GuiGame> saved = store->loadCurrent(storeProblem))
            game = std::move(*saved);
        if (!storeProblem.empty()) {
            std::fprintf(stderr, "%s\n", storeProblem.c_str());
            std::fflush(stderr);
        }
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        game.settleClock(noPageSince);
    }
    startSearchIfDue();  // the computer's move of a resumed game
    // Last, because watch() works on the game, the clock and the search state set up above.
    timer = std::thread([this] { watch(); });
}

GameSession::~GameSession() {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Set under stateMutex, so that watch() either sees it before it waits or is already
        // waiting and gets the notification; otherwise the wake-up could be lost and join() would
        // hang.
        quitting = true;
    }
    wake.notify_all();
    // Joined before commandMutex is taken: watch() may need that mutex to finish its round, and
    // holding it here would block both threads for good.
    timer.join();
    std::lock_guard<std::mutex> cmd(commandMutex);
    stopSearch(true);
    // The clocks as they stand now, not as at the last change.
    std::unique_lock<std::mutex> lock(stateMutex);
    if (store != nullptr) {
        const std::string json = savedGameJson(game, chess::steadyMillis());
        lock.unlock();
        std::lock_guard<std::mutex> saving(saveMutex);
        // The empty second text means no game for the library; publish() is the one that adds
        // those.
        save(json, "");
    }
}

int GameSession::subscribe(EventSink sink) {
    std::unique_lock<std::mutex> lock(stateMutex);
    const std::string snap = snapshotLocked();
    pages++;
    wake.notify_all();  // analysis waiting for a page goes on
    // Taken before stateMutex is released, so no publish() can slip in between making the snapshot
    // and adding the sink. The new sink gets its snapshot first and misses no event after it.
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    lock.unlock();
    const int id = nextSinkId++;
    auto it = sinks.emplace(id, std::move(sink)).first;
    // Sinks are called with sinkMutex held, here and wherever events go out. A sink must therefore
    // not call subscribe() or unsubscribe() itself, which would lock the same mutex again.
    it->second("snapshot", snap);
    return id;
}

void GameSession::unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    // An id that is unknown or already removed changes nothing, so pages stays equal to the number
    // of sinks. Once this method returns the sink is not called again, since events are sent under
    // sinkMutex.
    if (sinks.erase(id) == 0)
        return;
    // With the last page gone the grace time starts, and the timer is woken because it may be
    // waiting without this new deadline.
    if (--pages == 0) {
        noPageSince = chess::steadyMillis();
        wake.notify_all();
    }
}

void GameSession::reportThinking(const ThinkingReport& report) {
    std::unique_lock<std::mutex> lock(stateMutex);
    // A fast search reports before the snapshot that starts it is out; the page would drop it.
    if (report.generation != publishedGeneration) {
        // Only the latest report is kept. The next publish() sends it after its snapshot if the
        // generations match, and drops it otherwise.
        pendingReport = report;
        return;
    }
    // The number is drawn under stateMutex, and sinkMutex is taken before that is released, so
    // events reach the sinks in the order of their numbers.
    const std::string json = thinkingJson(report, ++eventSeq);
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    lock.unlock();
    for (auto& [id, sink] : sinks)
        sink("thinking", json);
}

// Sends the game's state to every sink and to the store. The lock must hold stateMutex on entry
// and is released on return, so a caller must not touch the game afterwards without locking again.
void GameSession::publish(std::unique_lock<std::mutex>& lock) {
    const std::int64_t now = chess::steadyMillis();
    // The snapshot gets its number before a held-back report does: from eventSeq 7 the snapshot
    // carries 8 and the report 9.
    publishedSeq = ++eventSeq;
    publishedGeneration = game.generation;
    const std::string snap = snapshotLocked();
    std::optional<std::string> thinking;
    if (pendingReport && pendingReport->generation == game.generation)
        thinking = thinkingJson(*pendingReport, ++eventSeq);
    pendingReport.reset();
    std::string saved, finishedPgn;
    if (store != nullptr) {
        // The flag is set in the same locked step that takes the PGN, and before the save text is
        // made. So however many publishes follow, the ended game is handed to the library once,
        // and the save already says so.
        if (!game.archived && game.finalState() != GuiGame::GameState::ALIVE) {
            finishedPgn = gamePgn(game);
            game.archived = true;
        }
        saved = savedGameJson(game, now);
    }
    wake.notify_all();
    // Taken before the state is let go, so snapshots leave, and saves are written, in the order of the changes.
    std::unique_lock<std::mutex> sinkLock(sinkMutex);
    lock.unlock();
    for (auto& [id, sink] : sinks) {
        sink("snapshot", snap);
        if (thinking)
            sink("thinking", *thinking);
    }
    if (store == nullptr)
        return;
    // Taken before sinkMutex is released, which keeps the saves in order too. Letting go of
    // sinkMutex then means that slow disk writes do not hold up the next events.
    std::lock_guard<std::mutex> saving(saveMutex);
    sinkLock.unlock();
    save(saved, finishedPgn);
}

// Writes what publish() or the destructor prepared. It is called with saveMutex held and
// stateMutex free, so the game can go on while the disk is busy. A failure is printed and kept for
// the page but does not stop the game.
void GameSession::save(const std::string& json, const std::string& finishedPgn) {
    std::string error;
    // The library first: a game that ended is in it before the save says it is.
    if (!finishedPgn.empty() && !GameLibrary(store->libraryPath()).append(finishedPgn, error))
        error = "The finished game could not be added to the library: " + error;
    std::string saveError;
    if (!store->saveCurrent(json, saveError))
        error = "The game could not be saved: " + saveError;
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
    }
    // Not stateMutex: a search thread ending here may be joined by one that holds it.
    std::lock_guard<std::mutex> lock(problemMutex);
    // An empty error clears an earlier problem. The snapshot of the change being saved was made
    // before this, so the news reaches the page with a later one.
    storeProblem = error;
}

std::string GameSession::problem() {
    std::lock_guard<std::mutex> lock(problemMutex);
    return storeProblem;
}

std::string GameSession::snapshotJson() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return snapshotLocked();
}

// Needs stateMutex held by the caller. Outside publish() the snapshot carries the number of the
// last published one, but the clock time of this call.
std::string GameSession::snapshotLocked() {
    std::lock_guard<std::mutex> lock(problemMutex);
    // Only a search for the computer's move counts as thinking here; hints, reviews and analysis
    // do not.
    return gui::snapshotJson(game, searching && searchKind == GuiGame::Due::MOVE, publishedSeq, chess::steadyMillis(),
                             storeProblem);
}

// ---------------------------------------------------------------- the timer

bool GameSession::noPage(std::int64_t now) const {
    // noPageSince has a meaning only while pages is 0, which is why that is tested first.
    return pages == 0 && now - noPageSince >= NO_PAGE_GRACE_MS;
}

// The timer thread's loop. Each round works out afresh what is due, acts on it or sleeps until the
// next deadline. A wake-up without a cause does no harm, since it only leads to another round.
void GameSession::watch() {
    std::unique_lock<std::mutex> lock(stateMutex);
    while (!quitting) {
        const std::int64_t now = chess::steadyMillis();
        const bool analysing = searching && searchKind == GuiGame::Due::ANALYSIS;
        const bool flagFell = game.timed() && game.clock.flagged(now);
        const bool pause = analysing && noPage(now);
        // Only an analysis that waited for a page: one that ended by itself stays ended.
        const bool resume = analysisWaits && !searching && pages > 0;
        if (flagFell || pause || resume) {
            // commandMutex comes before stateMutex in the lock order, so the state must be let go
            // first. A command may get in between, which is why settleFlagIfDue() and
            // startSearchIfDue() check the state again themselves.
            lock.unlock();
            {
                std::lock_guard<std::mutex> cmd(commandMutex);
                settleFlagIfDue();
                if (pause)
                    stopSearch(false);  // an analysis's answer is not played
                startSearchIfDue();     // waits while no page is open
            }
            lock.lock();
            // The state may have changed while it was unlocked, so nothing computed in this round
            // is used for the wait.
            continue;
        }
        // The earlier of two deadlines: the moment the running clock's flag falls, and, for an
        // analysis without a page, the end of the grace time. With neither the thread sleeps until
        // it is notified.
        std::optional<std::int64_t> until = game.timed() ? game.clock.flagTime() : std::nullopt;
        if (analysing && pages == 0)
            until = std::min(until.value_or(INT64_MAX), noPageSince + NO_PAGE_GRACE_MS);
        // At least 1 ms, even when the deadline has passed: with a deadline of 1500, a now of 1480
        // waits 20 ms and a now of 1503 waits 1 ms.
        if (until)
            wake.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(1, *until - now)));
        else
            wake.wait(lock);
    }
}

// Ends the game's running search and settles the clock when a flag has fallen; otherwise it
// returns without any effect. The callers, watch() and handle(), hold commandMutex.
void GameSession::settleFlagIfDue() {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!game.timed() || !game.clock.flagged(chess::steadyMillis()))
            return;
    }
    // Discarded, so that an answer arriving after the flag fell is not played.
    stopSearch(true);
    std::unique_lock<std::mutex> lock(stateMutex);
    // Settled with a newly read time, as the state was unlocked during the stop. It is published
    // even when nothing was settled, because the search is no longer running.
    if (game.settleFlag(chess::steadyMillis()))
        game.generation++;
    publish(lock);
}

// ---------------------------------------------------------------- the search

void GameSession::stopSearch(bool discard) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Raised before the search is stopped, so that searchDone(), hintDone() and reviewDone()
        // see an old generation and drop the answer. Without discard, a search for the computer's
        // move still has its answer played.
        if (searching && discard)
            game.generation++;
    }
    // stateMutex is free here, because the callbacks of the ending search need it.
    runner.stop();
    // A search that a done had queued never ran.
    std::lock_guard<std::mutex> lock(stateMutex);
    searching = false;
}

void GameSession::startSearchIfDue(bool midRecord) {
    std::lock_guard<std::mutex> lock(stateMutex);
    startDueLocked(midRecord);
}

// Starts the one search the game calls for, if none runs. Needs stateMutex held: the search
// callbacks call it directly with their own lock, commands go through startSearchIfDue().
void GameSession::startDueLocked(bool midRecord) {
    using Due = GuiGame::Due;
    if (searching)
        return;
    const Due due = game.searchDue(midRecord);
    const std::int64_t now = chess::steadyMillis();
    // An analysis that nobody would see is not started but noted, and watch() starts it when a
    // page opens. The flag is worked out anew on each call, so it falls when the analysis is no
    // longer due.
    analysisWaits = due == Due::ANALYSIS && noPage(now);
    if (analysisWaits)
        return;
    // Copied into the callbacks, which compare it with the game's generation at the time they
    // finish.
    const std::int64_t generation = game.generation;
    const GameRecord& r = game.record;
    switch (due) {
    case Due::NOTHING: return;
    case Due::HINT:
        runner.evaluate(r.pos, r.getHistory(), HINT_TIME_MS, game.analysisThreads,
                        [this, generation](const SearchRunner::Evaluation& e) { hintDone(generation, e); });
        break;
    case Due::REVIEW: {
        // No task left means the review has reached its end. It is marked as such and the question
        // is asked again, so that another search, such as an analysis, can follow at once.
        const std::optional<GameReview::Task> task = game.review.next();
        if (!task) {
            game.review.running = false;
            startDueLocked(midRecord);
            return;
        }
        runner.evaluate(task->pos, task->history, game.review.timeMs, game.analysisThreads,
                        [this, generation, index = task->index](const SearchRunner::Evaluation& e) {
                            reviewDone(generation, index, e);
                        });
        break;
    }
    case Due::MOVE:
    case Due::ANALYSIS:
        const bool analysis = due == Due::ANALYSIS;
        // Without a clock both limits are the set time per move; with one, they are computed from
        // the mover's remaining time and the increment.
        chess::ThinkingTime time{game.timeMs, game.timeMs};
        if (game.timed()) {
            const bool white = r.pos.whiteMove;
            time = chess::clockThinkingTime(game.clock.remainingMs(white, now), game.clock.control().incrementMs, 0,
                                            false);
        }
        runner.start({generation, analysis, game.bookOn, time, game.lines,
                      analysis ? game.analysisThreads : game.computerThreads, game.elo, r.pos, r.getHistory()});
        break;
    }
    // Set after the start, so a start that throws leaves searching false. A very fast search
    // cannot clear it too early, since its callback has to wait for stateMutex, which is held
    // here.
    searching = true;
    searchKind = due;
}

void GameSession::searchDone(const SearchRunner::Request& request, const SearchRunner::Decision& decision) {
    std::unique_lock<std::mutex> lock(stateMutex);
    searching = false;
    // An analysis answer is never played. With its generation still current only the end of the
    // search is published; a stale answer of either kind is dropped silently, as whoever raised
    // the generation publishes.
    if (request.analysis || request.generation != game.generation) {
        if (request.generation == game.generation)
            publish(lock);  // the thinking flag is off
        return;
    }
    game.play(decision, request.elo, chess::steadyMillis());
    // The position has changed, so thinking reports of the search that just ended must no longer
    // match.
    game.generation++;
    publish(lock);
}

void GameSession::hintDone(std::int64_t generation, const SearchRunner::Evaluation& evaluation) {
    std::unique_lock<std::mutex> lock(stateMutex);
    searching = false;
    if (generation != game.generation)
        return;
    // Cleared before startDueLocked() asks what is due, so that the same hint is not asked for
    // again.
    game.hintWanted = false;
    game.hint = evaluation.best;
    // The generation is not raised for a hint: the position stays the same, and the stored number
    // ties the hint to it.
    game.hintGeneration = generation;
    startDueLocked(false);  // the analysis the hint went before
    publish(lock);
}

// Stores one position's result and starts the next. The review thus runs as a chain, from
// startDueLocked() to this callback and back, until next() has no task or the generation changes.
void GameSession::reviewDone(std::int64_t generation, int index, const SearchRunner::Evaluation& evaluation) {
    std::unique_lock<std::mutex> lock(stateMutex);
    searching = false;
    if (generation != game.generation)
        return;
    if (evaluation.score)
        game.review.record(index, {*evaluation.score, evaluation.best});
    else
        game.review.running = false;  // a search without a line would only be tried again
    startDueLocked(false);
    publish(lock);
}

bool GameSession::searchRuns() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return searching;
}

bool GameSession::waitUntilIdle(int timeoutMs) {
    // The state is looked at before the time is, so a timeout of 0 still makes one check. It polls
    // every 5 ms.
    const std::int64_t end = chess::steadyMillis() + timeoutMs;
    for (;;) {
        bool idle;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            idle = !searching;
        }
        if (idle) {
            // The search's last snapshot may still be on its way to the sinks: publish holds
            // sinkMutex until they have it.
            std::lock_guard<std::mutex> sinkLock(sinkMutex);
            return true;
        }
        if (chess::steadyMillis() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---------------------------------------------------------------- commands

Reply GameSession::handle(std::string_view name, std::string_view body) {
    using Command = Outcome (GameSession::*)(const JsonValue&);
    static const std::map<std::string_view, Command> commands = {
        {"move", &GameSession::cmdMove},           {"new", &GameSession::cmdNew},
        {"computer", &GameSession::cmdComputer},   {"swap", &GameSession::cmdSwap},
        {"movenow", &GameSession::cmdMoveNow},     {"undo", &GameSession::cmdUndo},
        {"redo", &GameSession::cmdRedo},           {"goto", &GameSession::cmdGoto},
        {"settings", &GameSession::cmdSettings},   {"analyze", &GameSession::cmdAnalyze},
        {"setpos", &GameSession::cmdSetPos},       {"pgn", &GameSession::cmdPgn},
        {"importpgn", &GameSession::cmdImportPgn}, {"draw", &GameSession::cmdDraw},
        {"resign", &GameSession::cmdResign},       {"review", &GameSession::cmdReview},
        {"hint", &GameSession::cmdHint},           {"new960", &GameSession::cmdNew960},
        {"library", &GameSession::cmdLibrary},     {"openlibrary", &GameSession::cmdOpenLibrary},
    };
    auto error = [](int status, const std::string& message) {
        return Reply{status, JsonObject().add("ok", false).add("error", shortened(message)).str()};
    };
    const auto it = commands.find(name);
    if (it == commands.end())
        return error(404, "Unknown command: " + std::string(name));
    std::string parseError;
    // An empty body counts as {}, so commands without arguments can be sent without one.
    std::optional<JsonValue> req = parseJson(body.empty() ? std::string_view("{}") : body, parseError);
    if (!req)
        return error(400, parseError);
    if (req->type != JsonValue::Type::OBJECT)
        return error(400, "The request body must be a JSON object");

    // Taken only after the request has proved well formed, so a malformed one is answered without
    // waiting. From here until the reply is built neither another command nor the timer's actions
    // can interfere; search callbacks still can.
    std::lock_guard<std::mutex> cmd(commandMutex);
    Outcome out;
    // bad_alloc is itself a std::exception, so its handler has to come first to give 413 instead
    // of 500.
    try {
        settleFlagIfDue();  // a move after the flag fell is too late, whether the timer saw it yet or not
        out = (this->*(it->second))(*req);
    } catch (const std::bad_alloc&) {
        out = Outcome::fail(413, "Out of memory");
    } catch (const std::exception& e) {
        // No thread for the search, say: the page hears of it, the server goes on.
        out = Outcome::fail(500, std::string("Internal error: ") + e.what());
    }
    if (out.status != 200)
        return error(out.status, out.error);
    JsonObject reply;
    // Made after the command, so the page that sent it need not wait for the event to see the
    // result. It may already include an answer that a search gave since.
    reply.add("ok", true).addRaw("snapshot", snapshotJson());
    if (!out.extraKey.empty())
        reply.addRaw(out.extraKey, out.extraJson);
    return Reply{200, reply.str()};
}

// The common frame of commands that change the game; the caller holds commandMutex. An empty
// precondition is skipped. Both steps run before this returns, so they may refer to the caller's
// local variables.
GameSession::Outcome GameSession::changeGame(const Step& precondition, const Step& change) {
    if (precondition) {
        // Tested before the search is touched: a refused command leaves a running search and the
        // generation as they were.
        std::lock_guard<std::mutex> lock(stateMutex);
        if (Outcome refused = precondition(game); !refused.ok())
            return refused;
    }
    stopSearch(true);
    Outcome out;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The change may still refuse, as cmdUndo() can. The search has been stopped by then, so
        // everything below is done on failure as well, and the search that is due starts again.
        out = change(game);
        if (out.ok())
            game.generation++;
        game.review.fit(game.record);
        game.settleClock(chess::steadyMillis());
    }
    // Started before publishing, so that the snapshot already tells whether the computer is
    // thinking.
    startSearchIfDue();
    std::unique_lock<std::mutex> lock(stateMutex);
    publish(lock);
    return out;
}

// The precondition shared by moves, draws and hints. It is to be called under stateMutex, as
// changeGame() does for its steps.
GameSession::Outcome GameSession::humansTurn(GuiGame& game) {
    if (!game.isAlive())
        return Outcome::fail(409, "The game is over");
    if (game.computerToMove())
        return Outcome::fail(409, "It is the computer's move");
    return {};
}

GameSession::Outcome GameSession::newLineAllowed(GuiGame& game, const JsonValue& req) {
    const std::optional<bool> truncate = boolMember(req, "truncate");
    if (!truncate)
        return Outcome::fail(400, "Expected \"truncate\":true or false");
    // Moves of the record after the position shown: with 10 moves and currentMove 7 there are 3,
    // and playing here needs "truncate":true. At the end it is 0 and no confirmation is asked.
    const int later = int(game.record.moveList.size()) - game.record.currentMove;
    if (later > 0 && !*truncate)
        return Outcome::fail(409, "A move here would replace the " + std::to_string(later) +
                                      (later == 1 ? " later move" : " later moves") +
                                      " of the game: confirm with \"truncate\":true to start a new line");
    return {};
}

GameSession::Outcome GameSession::cmdMove(const JsonValue& req) {
    const std::optional<std::string> text = stringMember(req, "move");
    const std::optional<bool> offer = boolMember(req, "offerDraw");
    if (!text || !offer)
        return Outcome::fail(400, "Expected {\"move\":\"e2e4\"} with an optional \"offerDraw\":true");
    return changeGame(
        [&](GuiGame& g) {
            // Turn and legality come before the question about later moves, so the page is asked
            // to confirm only a move that can be played.
            if (Outcome refused = humansTurn(g); !refused.ok())
                return refused;
            if (!g.findMove(*text))
                return Outcome::fail(400, "Invalid move: " + *text);
            return newLineAllowed(g, req);
        },
        [&](GuiGame& g) {
            // The stopped search was an analysis of the old position: the move is still there.
            g.humanMove(*g.findMove(*text), *offer, chess::steadyMillis());
            return Outcome{};
        });
}

namespace {

/** The time control a request names: "clock":{"baseMs":n,"incrementMs":n}, or null for a time a move. */
std::optional<chess::TimeControl> timeControl(const JsonValue& clock, std::string& error) {
    if (clock.type == JsonValue::Type::NUL)
        return chess::TimeControl{};
    const JsonValue* base = clock.get("baseMs");
    const JsonValue* inc = clock.get("incrementMs");
    const std::optional<int> baseMs = base ? base->asInt() : std::nullopt;
    // An absent increment counts as 0, while one that is present but no integer is refused. A base
    // of 300000 with an increment of 2000 passes; a base of 999 is too short.
    const std::optional<int> incMs = inc ? inc->asInt() : std::optional<int>(0);
    if (!baseMs || !incMs || *baseMs < 1000 || *baseMs > GameSession::MAX_CLOCK_MS || *incMs < 0 ||
        *incMs > GameSession::MAX_INCREMENT_MS) {
        error = "Expected \"clock\":{\"baseMs\":n,\"incrementMs\":n} (1 s to 3 hours, increment up to 60 s) or null";
        return std::nullopt;
    }
    return chess::TimeControl{*baseMs, *incMs};
}

}  // namespace

GameSession::Outcome GameSession::cmdNew(const JsonValue& req) {
    return startNewGame(req, std::nullopt);
}

GameSession::Outcome GameSession::cmdNew960(const JsonValue& req) {
    const JsonValue* v = req.get("number");
    // Only an absent number asks for a random start; a number that is no integer gives an empty
    // value and is refused below.
    const std::optional<int> number = v == nullptr ? int(chess::sharedRandom(960)) : v->asInt();
    if (!number || *number < 0 || *number > 959)
        return Outcome::fail(400, "Expected {\"number\":n} with n from 0 to 959, or no number for a random start");
    return startNewGame(req, TextIO::readFEN(TextIO::chess960StartFEN(*number)));
}

// Shared by "new" and "new960", which passes its start position. Everything in the request is
// checked before changeGame(), so a bad one disturbs neither the game nor its search. Without
// "human" the computer plays black.
GameSession::Outcome GameSession::startNewGame(const JsonValue& req, const std::optional<Position>& start) {
    const JsonValue* human = req.get("human");
    Side computerPlays = Side::BLACK;
    if (human != nullptr) {
        if (human->type != JsonValue::Type::STRING || (human->string != "white" && human->string != "black"))
            return Outcome::fail(400, "Expected {\"human\":\"white\"} or {\"human\":\"black\"}");
        computerPlays = human->string == "white" ? Side::BLACK : Side::WHITE;
    }
    std::optional<chess::TimeControl> control;
    if (const JsonValue* clock = req.get("clock")) {
        std::string error;
        control = timeControl(*clock, error);
        if (!control)
            return Outcome::fail(400, error);
    }
    return changeGame({}, [&](GuiGame& g) {
        g.record.newGame();
        if (start)
            g.record.setPos(*start);
        // Done inside the change, when changeGame() has already stopped the search.
        runner.clearTT();
        g.computerSide = computerPlays;
        g.analyzing = false;
        g.importedTags.clear();
        g.movers.clear();
        g.heldEnding.reset();
        // Otherwise publish() would take the new game for one that is in the library already and
        // not add it when it ends.
        g.archived = false;
        // Without "clock" in the request the new game keeps the time control of the one before.
        g.setTimeControl(control.value_or(g.clock.control()));
        return Outcome{};
    });
}

GameSession::Outcome GameSession::cmdComputer(const JsonValue& req) {
    const std::optional<std::string> name = stringMember(req, "side");
    const std::optional<Side> side = name ? sideNamed(*name) : std::nullopt;
    if (!side)
        return Outcome::fail(400, "Expected {\"side\":\"white\"}, \"black\" or \"none\"");
    return changeGame({}, [&](GuiGame& g) {
        g.computerSide = *side;
        // A computer that plays and an analysis exclude each other: choosing a side ends the
        // analysis, and cmdAnalyze() refuses to start one while a side is chosen.
        if (g.computerSide != Side::NONE)
            g.analyzing = false;
        return Outcome{};
    });
}

GameSession::Outcome GameSession::cmdSwap(const JsonValue&) {
    return changeGame(
        [](GuiGame& g) {
            if (g.computerSide == Side::NONE)
                return Outcome::fail(409, "The computer plays neither side");
            return Outcome{};
        },
        [](GuiGame& g) {
            g.swapSides();
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdMoveNow(const JsonValue&) {
    bool thinks;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // A running search for the computer's move is enough; the other conditions matter only
        // when there is none to cut short.
        thinks = searching && searchKind == GuiGame::Due::MOVE;
        if (!thinks && (!game.isAlive() || !game.computerToMove()))
            return Outcome::fail(409, "The computer is not to move");
    }
    if (thinks) {
        // The generation stays, so searchDone() accepts the answer, plays it and publishes. That
        // is why nothing is published here.
        stopSearch(false);  // the search plays its best move so far
        return {};
    }
    // Reviewing an earlier position where the computer is to move: it plays from there.
    stopSearch(true);
    startSearchIfDue(true);
    std::unique_lock<std::mutex> lock(stateMutex);
    publish(lock);
    return {};
}

GameSession::Outcome GameSession::cmdUndo(const JsonValue&) {
    // The search is stopped before the undo: an answer landing meanwhile changes how far back
    // the human's turn is.
    return changeGame(
        [](GuiGame& g) {
            // A first refusal that leaves the search alone. The change can refuse too, when
            // undoToHumansTurn() finds nothing to take back.
            if (g.record.currentMove == 0)
                return Outcome::fail(409, "Nothing to undo");
            return Outcome{};
        },
        [](GuiGame& g) { return g.undoToHumansTurn() ? Outcome{} : Outcome::fail(409, "Nothing to undo"); });
}

GameSession::Outcome GameSession::cmdRedo(const JsonValue&) {
    return changeGame(
        [](GuiGame& g) {
            if (g.atEnd())
                return Outcome::fail(409, "Nothing to redo");
            return Outcome{};
        },
        [](GuiGame& g) {
            g.redoToHumansTurn();
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdGoto(const JsonValue& req) {
    const JsonValue* v = req.get("ply");
    const std::optional<int> ply = v != nullptr ? v->asInt() : std::nullopt;
    return changeGame(
        [&](GuiGame& g) {
            const int plies = int(g.record.moveList.size());
            // Checked here and not while parsing, because the limit is the record's length, which
            // is read under stateMutex. Both ends are allowed: 40 moves accept 0, the start, to
            // 40, the end.
            if (!ply || *ply < 0 || *ply > plies)
                return Outcome::fail(400, "Expected {\"ply\":n} with n from 0 to " + std::to_string(plies));
            return Outcome{};
        },
        [&](GuiGame& g) {
            g.goTo(*ply);
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdSettings(const JsonValue& req) {
    const JsonValue* time = req.get("timeMs");
    const JsonValue* book = req.get("book");
    const JsonValue* lines = req.get("lines");
    const JsonValue* elo = req.get("elo");
    const JsonValue* threads = req.get("threads");
    const JsonValue* analysisThreads = req.get("analysisThreads");
    // An absent setting passes as having the right type. So elo->type below is read only when elo
    // is present.
    const auto is = [](const JsonValue* v, JsonValue::Type type) { return v == nullptr || v->type == type; };
    if (!is(time, JsonValue::Type::NUMBER) || !is(book, JsonValue::Type::BOOL) || !is(lines, JsonValue::Type::NUMBER) ||
        !(is(elo, JsonValue::Type::NUMBER) || elo->type == JsonValue::Type::NUL) ||
        !is(threads, JsonValue::Type::NUMBER) || !is(analysisThreads, JsonValue::Type::NUMBER))
        return Outcome::fail(400,
                             "Expected {\"timeMs\":n,\"book\":true|false,\"lines\":n,\"elo\":n|null,"
                             "\"threads\":n,\"analysisThreads\":n}, each optional");
    if (const JsonValue* clock = req.get("clock")) {
        // The clock goes through changeGame() and is refused after the first move. Alone in its
        // request, it cannot leave other settings half applied.
        if (req.object.size() != 1)
            return Outcome::fail(400, "Expected {\"clock\":{...}} on its own");
        std::string error;
        const std::optional<chess::TimeControl> control = timeControl(*clock, error);
        if (!control)
            return Outcome::fail(400, error);
        // The clocks reach the computer's search: it starts again with them.
        return changeGame(
            [](GuiGame& g) {
                if (!g.record.moveList.empty())
                    return Outcome::fail(409,
                                         "The time control is chosen before the first move: start a new game with it");
                return Outcome{};
            },
            [&](GuiGame& g) {
                g.setTimeControl(*control);
                return Outcome{};
            });
    }
    // For the next search; the running one keeps its limits, except that an analysis shows
    // the lines asked for at once.
    std::unique_lock<std::mutex> lock(stateMutex);
    // Numbers out of range are moved to the nearest limit, not refused; settings that are absent
    // keep their value.
    if (time != nullptr)
        game.timeMs = clamped(time->number, MIN_TIME_MS, MAX_TIME_MS);
    if (book != nullptr)
        game.bookOn = book->boolean;
    if (elo != nullptr) {
        // A rating from the lowest level up; the full engine's or above is full strength.
        const double rating = elo->type == JsonValue::Type::NUL ? chess::StrengthLevel::MAX_ELO : elo->number;
        // Null and absent differ: null stores no rating, which is full strength, and absent leaves
        // the level as it is. A rating below MIN_ELO becomes MIN_ELO.
        game.elo =
            rating >= chess::StrengthLevel::MAX_ELO
                ? std::nullopt
                : std::optional<int>(clamped(rating, chess::StrengthLevel::MIN_ELO, chess::StrengthLevel::MAX_ELO));
    }
    if (threads != nullptr)
        game.computerThreads = clamped(threads->number, 1, maxThreads());
    // Compared after the limits are applied, so asking for more lines than MAX_LINES when that
    // many are already set does not restart the analysis.
    const int oldLines = game.lines, oldThreads = game.analysisThreads;
    if (lines != nullptr)
        game.lines = clamped(lines->number, 1, MAX_LINES);
    if (analysisThreads != nullptr)
        game.analysisThreads = clamped(analysisThreads->number, 1, maxThreads());
    const bool analysisChanged = game.lines != oldLines || game.analysisThreads != oldThreads;
    const bool restart = analysisChanged && searching && searchKind == GuiGame::Due::ANALYSIS;
    if (!restart) {
        publish(lock);
        return {};
    }
    // stopSearch() and startSearchIfDue() lock stateMutex themselves, so it must be free for them.
    // commandMutex, held by handle(), keeps other commands out meanwhile.
    lock.unlock();
    stopSearch(true);
    startSearchIfDue();
    lock.lock();
    publish(lock);
    return {};
}

GameSession::Outcome GameSession::cmdAnalyze(const JsonValue& req) {
    const JsonValue* on = req.get("on");
    if (on == nullptr || on->type != JsonValue::Type::BOOL)
        return Outcome::fail(400, "Expected {\"on\":true|false}");
    return changeGame(
        [&](GuiGame& g) {
            // Only switching on is tied to a condition; switching off is accepted in any state.
            if (on->boolean && g.computerSide != Side::NONE)
                return Outcome::fail(409, "Analysis needs the computer to play neither side");
            return Outcome{};
        },
        [&](GuiGame& g) {
            g.analyzing = on->boolean;
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdSetPos(const JsonValue& req) {
    const std::optional<std::string> fen = stringMember(req, "fen");
    if (!fen)
        return Outcome::fail(400, "Expected {\"fen\":\"...\"}");
    // Parsed before changeGame(), so a bad FEN leaves the game and its search as they are.
    Position pos;
    try {
        pos = TextIO::readFEN(*fen);
    } catch (const chess::ChessParseError& e) {
        return Outcome::fail(400, e.what());
    } catch (const chess::NumberFormatError& e) {
        return Outcome::fail(400, e.what());
    }
    return changeGame({}, [&](GuiGame& g) {
        g.record.setPos(pos);
        runner.clearTT();
        g.importedTags.clear();
        g.movers.clear();
        g.heldEnding.reset();
        // The game from this position is a new one for the library, whatever became of the game
        // before.
        g.archived = false;
        g.setTimeControl(g.clock.control());
        g.humanTakesTheMove();
        return Outcome{};
    });
}

GameSession::Outcome GameSession::cmdPgn(const JsonValue&) {
    // Only reads the game, so the search goes on and nothing is published.
    std::lock_guard<std::mutex> lock(stateMutex);
    return Outcome{200, "", "pgn", jsonQuote(gamePgn(game))};
}

GameSession::Outcome GameSession::cmdImportPgn(const JsonValue& req) {
    const std::optional<std::string> text = stringMember(req, "pgn");
    if (!text)
        return Outcome::fail(400, "Expected {\"pgn\":\"...\"}");
    return importGame(*text, false);
}

// Replaces the game by one read from PGN text, for both a pasted game and one opened from the
// library. The tags, length and moves are all checked before changeGame() is called.
GameSession::Outcome GameSession::importGame(const std::string& text, bool fromLibrary) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return Outcome::fail(400, "No game to import: paste one first");
    std::string error;
    const std::optional<PgnGame> pgn = readPgn(text, error);
    if (!pgn)
        return Outcome::fail(400, error);
    if (pgn->moves.size() > std::size_t(MAX_IMPORT_PLIES))
        return Outcome::fail(400, "The game is longer than " + std::to_string(MAX_IMPORT_PLIES) + " plies");

    // Played out on a record of its own: nothing changes unless every move is legal.
    GameRecord imported;
    // Known before any position is read, since readFEN() is told about it. A Chess960 game without
    // a FEN tag keeps the start position set here; with one, the tag's position replaces it.
    const bool chess960 = isChess960Variant(tagValue(pgn->tags, "Variant"));
    if (chess960)
        imported.setPos(TextIO::readFEN(TextIO::startPosFEN, true));
    if (const std::optional<std::string> fen = tagValue(pgn->tags, "FEN")) {
        try {
            imported.setPos(TextIO::readFEN(*fen, chess960));
        } catch (const std::runtime_error& e) {
            return Outcome::fail(400, "Invalid FEN tag: " + std::string(e.what()));
        }
    }
    for (const std::string& move : pgn->moves) {
        Position& p = imported.pos;
        // Made before the move is played, because playing it changes the position: with
        // fullMoveCounter 12 and black to move, the error reads "12... Nf6".
        const std::string number = std::to_string(p.fullMoveCounter) + (p.whiteMove ? ". " : "... ");
        const std::optional<Move> m = TextIO::stringToMove(p, move);
        if (!m || !imported.playMove(*m))
            return Outcome::fail(400, "Invalid move in the PGN: " + number + move);
    }
    // A finished game that did not end on the board ended as its PGN says.
    if (fromLibrary)
        restoreEnding(imported, *pgn);
    return changeGame({}, [&](GuiGame& g) {
        g.record = std::move(imported);
        runner.clearTT();
        g.importedTags = pgn->tags;
        // One empty entry for each move. The size is taken after the record was moved in, so it is
        // that of the imported game.
        g.movers.assign(g.record.moveList.size(), {});
        g.heldEnding.reset();
        // The default control, the same one that timeControl() gives for null: an imported game
        // runs without a clock.
        g.setTimeControl({});
        // A game from the library is there already, and is looked at, not played on by the computer.
        g.archived = fromLibrary;
        if (fromLibrary) {
            g.computerSide = Side::NONE;
            g.analyzing = false;
        } else {
            g.humanTakesTheMove();
        }
        return Outcome{};
    });
}

GameSession::Outcome GameSession::cmdLibrary(const JsonValue&) {
    if (store == nullptr)
        return Outcome{200, "", "library", "[]"};
    std::string error;
    const std::vector<GameLibrary::Entry> entries = GameLibrary(store->libraryPath()).list(error);
    // list() returns no entries for an unreadable file as well as for an empty library; only the
    // error text tells them apart.
    if (!error.empty())
        return Outcome::fail(500, "The library cannot be read: " + error);
    return Outcome{200, "", "library", libraryJson(entries)};
}

GameSession::Outcome GameSession::cmdOpenLibrary(const JsonValue& req) {
    const JsonValue* v = req.get("index");
    const std::optional<int> index = v != nullptr ? v->asInt() : std::nullopt;
    if (!index)
        return Outcome::fail(400, "Expected {\"index\":n}");
    if (store == nullptr)
        return Outcome::fail(404, "No library: the games are not kept");
    std::string error;
    const std::optional<std::string> pgn = GameLibrary(store->libraryPath()).game(*index, error);
    if (!pgn)
        return Outcome::fail(404, error);
    return importGame(*pgn, true);
}

GameSession::Outcome GameSession::cmdDraw(const JsonValue& req) {
    const std::optional<std::string> action = stringMember(req, "action");
    if (!action || (*action != "claim" && *action != "accept"))
        return Outcome::fail(400, "Expected {\"action\":\"claim\"} (with an optional \"move\") or \"accept\"");
    // Filled in by the precondition and read by the change, which changeGame() runs in that order.
    std::optional<chess::DrawClaim> claim;  // none: the offer is accepted
    return changeGame(
        [&](GuiGame& g) {
            if (Outcome refused = humansTurn(g); !refused.ok())
                return refused;
            if (*action == "accept") {
                if (!g.record.haveDrawOffer())
                    return Outcome::fail(409, "No draw offer to accept");
                return Outcome{};
            }
            std::optional<Move> m;
            if (const JsonValue* mv = req.get("move")) {
                if (mv->type != JsonValue::Type::STRING)
                    return Outcome::fail(400, "Expected \"move\":\"e2e4\"");
                m = g.findMove(mv->string);
                if (!m)
                    return Outcome::fail(400, "Invalid move: " + mv->string);
                // A claim made with a move would replace the later moves as cmdMove() does, so it
                // needs the same confirmation.
                if (Outcome refused = newLineAllowed(g, req); !refused.ok())
                    return refused;
            }
            // Repetition is tried first, and the first rule that holds is the one claimed. Without
            // a move, m is empty and the claim concerns the position as it stands.
            for (const chess::DrawRule rule : {chess::DrawRule::REPETITION, chess::DrawRule::FIFTY})
                if (!claim && g.record.claimHolds({rule, m}))
                    claim = chess::DrawClaim{rule, m};
            if (!claim)
                return Outcome::fail(409, "No draw can be claimed");
            return Outcome{};
        },
        [&](GuiGame& g) {
            if (claim)
                g.humanClaim(*claim, chess::steadyMillis());
            else
                g.record.acceptDraw();
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdResign(const JsonValue&) {
    return changeGame(
        [](GuiGame& g) {
            // Unlike a move or a draw, resigning does not need the human's turn. A move the
            // computer was thinking about is discarded when changeGame() stops the search.
            if (!g.isAlive())
                return Outcome::fail(409, "The game is over");
            return Outcome{};
        },
        [](GuiGame& g) {
            g.resignForHuman();
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdReview(const JsonValue& req) {
    const std::optional<std::string> action = stringMember(req, "action");
    const JsonValue* time = req.get("timeMs");
    // An absent time takes the default; one that is no integer gives an empty value and is
    // refused.
    const std::optional<int> timeMs = time != nullptr ? time->asInt() : GameReview::DEFAULT_TIME_MS;
    if (!action || (*action != "start" && *action != "stop") || !timeMs)
        return Outcome::fail(400, "Expected {\"action\":\"start\"} with an optional \"timeMs\":n, or \"stop\"");
    if (*action == "stop")
        return changeGame({}, [](GuiGame& g) {
            // The position being searched is given up: stopping the search raised the generation,
            // so reviewDone() drops its result.
            g.review.running = false;  // what it found so far stays; a start goes on from there
            return Outcome{};
        });
    return changeGame(
        [](GuiGame& g) {
            if (g.record.moveList.empty())
                return Outcome::fail(409, "No moves to review");
            // All three conditions are needed: the computer's pending move at the end of the game
            // goes first, but from an earlier position a review may start.
            if (g.isAlive() && g.computerToMove() && g.atEnd())
                return Outcome::fail(409, "It is the computer's move");
            if (g.review.complete() && g.review.covers(g.record))
                return Outcome::fail(409, "The game is already reviewed");
            return Outcome{};
        },
        [&](GuiGame& g) {
            g.hintWanted = false;
            // Only sets the review up, with the time per position kept within its limits.
            // changeGame() starts the first search afterwards, and reviewDone() the following
            // ones.
            g.review.begin(g.record, std::clamp(*timeMs, MIN_REVIEW_MS, MAX_REVIEW_MS));
            return Outcome{};
        });
}

GameSession::Outcome GameSession::cmdHint(const JsonValue&) {
    return changeGame(
        [](GuiGame& g) {
            if (Outcome refused = humansTurn(g); !refused.ok())
                return refused;
            if (g.review.running)
                return Outcome::fail(409, "The review is running");
            return Outcome{};
        },
        [](GuiGame& g) {
            // Only the wish is noted; the search starts when changeGame() asks what is due, and
            // hintDone() brings the answer in a later snapshot.
            g.hintWanted = true;
            return Outcome{};
        });
}

}  // namespace gui
