#include "chess/engine/Engine.h"

#include <algorithm>
#include <chrono>

#include "chess/board/LegalMoves.h"
#include "chess/board/UndoInfo.h"

namespace chess {

Engine::Engine(int log2TableSize) : tt(log2TableSize) {}

Engine::~Engine() {
    stop();
}

void Engine::setSettings(const Settings& s) {
    std::lock_guard<std::mutex> lock(mutex);  // a done on the engine's thread may start a job meanwhile
    settings_ = s;
}

void Engine::setRandomSource(RandomSource r) {
    rnd = r ? std::move(r) : RandomSource(sharedRandom);
}

std::unique_ptr<Search> Engine::makeSearch(Job& job, const SearchCallbacks& callbacks,
                                           const std::optional<StrengthLevel>& level) {
    if (job.answer || job.rootMoves.empty())
        return nullptr;
    // The search borrows the job's keys: the job must stay where it is until the search ends.
    const SearchLimits limits = level ? level->limit(job.limits) : job.limits;
    auto sc = std::make_unique<Search>(job.pos, job.posHashList, tt, limits, &stopFlag);
    sc->setMultiPv(level ? std::max(settings_.multiPv, StrengthLevel::LINES) : std::max(1, settings_.multiPv));
    // A level is its node budget on one thread.
    sc->setThreads(level ? 1 : std::clamp(settings_.threads, 1, MAX_THREADS));
    sc->setCallbacks(callbacks);
    if (job.verboseOut)
        sc->setVerboseOutput(*job.verboseOut);
    return sc;
}

Engine::Result Engine::execute(Job& job, Search* sc, const std::optional<StrengthLevel>& level) {
    // 1. The answer: given, searched, or none when there is no move to play
    Result r;
    if (job.answer) {
        r.best = job.answer;
    } else if (sc) {
        if (job.orderRootMoves)
            sc->scoreMoveList(job.rootMoves, false, 0);
        r.best = sc->iterativeDeepening(job.rootMoves, job.verbose);
        r.nodes = sc->getTotalNodes();
        r.rootMoves = sc->getRootMoves();
        r.lines = sc->getLines();
    }

    // 2. A level plays one of the best lines
    if (level && !r.lines.empty()) {
        const RootMove& line = r.lines[level->choose(r.lines, rnd)];
        r.best = line.move;
        r.best->score = line.score;
    }

    // 3. Held while pondering or searching without limit
    while (holdFlag.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // 4. The reply the table expects
    if (r.best)
        r.ponder = ponderMove(job.pos, *r.best);
    return r;
}

Engine::Result Engine::run(Job job, const SearchCallbacks& callbacks) {
    std::unique_ptr<Search> sc;
    std::optional<StrengthLevel> level;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopFlag = false;
        holdFlag = job.hold;
        level = settings_.level();
        sc = makeSearch(job, callbacks, level);
        active = sc.get();
    }
    struct Retire {
        Engine& e;
        ~Retire() {
            std::lock_guard<std::mutex> lock(e.mutex);
            e.active = nullptr;
        }
    } retire{*this};
    return execute(job, sc.get(), level);
}

namespace {
/** The engine whose thread this is, if any: a start() from its done queues the job. */
thread_local const Engine* servedEngine = nullptr;
}  // namespace

void Engine::start(Job job, SearchCallbacks callbacks, Done done) {
    if (servedEngine == this) {
        std::lock_guard<std::mutex> lock(mutex);
        queued = Queued{std::move(job), std::move(callbacks), std::move(done), settings_.level()};
        return;
    }
    stop();  // never two searches at once
    std::lock_guard<std::mutex> lock(mutex);
    // Reset here, before the thread exists, so that a stop coming at once is not lost.
    stopFlag = false;
    holdFlag = job.hold;
    cancelled = answering = false;
    queued.reset();
    started = std::move(job);
    startedLevel = settings_.level();
    startedSearch = makeSearch(started, callbacks, startedLevel);
    active = startedSearch.get();
    running = true;
    thread = std::thread([this, done = std::move(done)]() mutable { serve(std::move(done)); });
}

void Engine::serve(Done done) {
    servedEngine = this;
    for (;;) {
        const Result r = execute(started, startedSearch.get(), startedLevel);
        bool answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answer = !cancelled;
            answering = answer;
        }
        if (answer)
            done(r);
        std::lock_guard<std::mutex> lock(mutex);
        active = nullptr;
        startedSearch.reset();
        if (queued) {
            // Set before the stop flag is read: a stop() clears the hold after raising the flag.
            holdFlag = queued->job.hold;
        }
        if (!queued || stopFlag || cancelled) {
            holdFlag = false;
            queued.reset();
            running = false;
            return;
        }
        cancelled = answering = false;
        started = std::move(queued->job);
        startedLevel = queued->level;
        startedSearch = makeSearch(started, queued->callbacks, startedLevel);
        active = startedSearch.get();
        done = std::move(queued->done);
        queued.reset();
    }
}

void Engine::stop() {
    stopFlag = true;
    holdFlag = false;
    joinThread();
}

void Engine::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!answering)
            cancelled = true;
    }
    stop();
}

void Engine::joinThread() {
    if (thread.joinable())
        thread.join();
}

void Engine::release() {
    holdFlag = false;
}

void Engine::setTimeLimits(int minTimeMs, int maxTimeMs) {
    std::lock_guard<std::mutex> lock(mutex);
    if (active)
        active->timeLimit(minTimeMs, maxTimeMs);
}

bool Engine::isRunning() {
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}

std::optional<Move> Engine::ponderMove(Position pos, const Move& m) const {
    UndoInfo ui;
    pos.makeMove(m, ui);
    const TranspositionTable::TTEntry e = tt.probe(pos.historyHash());
    if (e.type == TranspositionTable::T_EMPTY || !isLegal(pos, e.getMove()))
        return std::nullopt;
    return e.getMove();
}

}  // namespace chess
