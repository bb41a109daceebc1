/*
 * Runs the computer's searches and passes on their thinking. start and evaluate both set up the
 * player, reset the report and then call startDecision; during the search the engine's callbacks
 * gather its lines into one ThinkingReport. Completed depths are sent at once, other updates at
 * least 100 ms apart, and the stopping and quietSearch flags hold reports back. An evaluation
 * takes the same path silently and reads its answer from the last line kept.
 */
#include "gui/SearchRunner.h"

#include <utility>

#include "chess/board/Clock.h"
#include "chess/engine/SearchCallbacks.h"

namespace gui {

/** Keeps the latest line of the search and sends it on: every completed depth, the rest throttled. */
class SearchRunner::Thinking {
public:
    static constexpr std::int64_t THROTTLE_MS = 100;

    explicit Thinking(SearchRunner& runner) : runner(runner) {}

    chess::SearchCallbacks callbacks() {
        chess::SearchCallbacks c;
        c.depth = [this](int depth) {
            // From depth 2 on, the line held is that of the depth before, so it goes out as final
            // and past the throttle.
            if (depth > 1 && haveReport && !runner.stopping)
                send(true);
        };
        c.pv = [this](const chess::PvReport& r) {
            if (r.multiPv > 0) {
                // Several lines come together once a depth is complete, best first.
                if (r.multiPv == 1)
                    batch.clear();
                batch.push_back({r.score, r.isMate, r.pv});
                // Lines after the first extend the batch but leave the depth, score and pv of
                // current to the best line.
                if (r.multiPv > 1) {
                    current.lines = batch;
                    stats(r.nodes, r.nps, r.time);
                    sendThrottled();
                    return;
                }
            }
            current.depth = r.depth;
            current.score = r.score;
            current.isMate = r.isMate;
            current.upperBound = r.upperBound;
            current.lowerBound = r.lowerBound;
            current.pv = r.pv;
            stats(r.nodes, r.nps, r.time);
            haveReport = true;
            if (r.multiPv == 1) {
                current.lines = batch;
                return;  // sent with the last line
            }
            sendThrottled();
        };
        c.stats = [this](const chess::StatsReport& r) {
            stats(r.nodes, r.nps, r.time);
            if (haveReport)
                sendThrottled();
        };
        return c;
    }

    /** Before a search of root starts. */
    void reset(std::int64_t generation, const chess::Position& root) {
        current = ThinkingReport{};
        // Copied into every report of this search, so that the receiver can tell which search it
        // came from.
        current.generation = generation;
        current.root = root;
        haveReport = false;
        lastSent = 0;
        batch.clear();
    }

    /** The last line so far, if any. */
    const ThinkingReport* last() const { return haveReport ? &current : nullptr; }

private:
    void stats(std::int64_t nodes, std::int64_t nps, int time) {
        current.nodes = nodes;
        current.nps = nps;
        current.timeMs = time;
    }

    void sendThrottled() {
        if (chess::steadyMillis() - lastSent >= THROTTLE_MS && !runner.stopping)
            send(false);
    }

    void send(bool final) {
        // Only the sending is skipped: current is still kept up to date, and evaluate reads it
        // through last().
        if (runner.quietSearch)
            return;
        lastSent = chess::steadyMillis();
        current.final = final;
        runner.report(current);
    }

    SearchRunner& runner;
    ThinkingReport current;
    std::vector<ThinkingLine> batch;  // the lines of the depth being reported
    bool haveReport = false;
    std::int64_t lastSent = 0;
};

// computer is the last member, so it is built after quiet and thinking, which it uses, and
// destroyed before them.
SearchRunner::SearchRunner(ReportSink report, DoneSink done)
    : report(std::move(report)), done(std::move(done)), thinking(std::make_unique<Thinking>(*this)),
      computer(quiet, false) {
    computer.verbose = false;
    computer.callbacks = thinking->callbacks();
}

SearchRunner::~SearchRunner() {
    // The search thread uses the members, so it has to finish before they are destroyed.
    stop();
}

void SearchRunner::start(const Request& request) {
    computer.bookEnabled = request.book && !request.analysis;
    if (request.analysis)
        computer.timeLimit(-1, -1);
    else
        computer.timeLimit(request.time.minMs, request.time.maxMs);
    chess::Engine::Settings settings;
    // An analysis ignores the strength level, and a move search ignores the number of lines.
    settings.multiPv = request.analysis ? request.lines : 1;
    settings.threads = request.threads;
    if (request.elo && !request.analysis) {
        settings.limitStrength = true;
        settings.elo = *request.elo;
    }
    computer.setEngineSettings(settings);
    thinking->reset(request.generation, request.pos);
    // Cleared before the search starts, or the flags left by a stop or an evaluation would
    // suppress its reports.
    stopping = false;
    quietSearch = false;
    // The request is captured by value, because done runs later on the search thread, when the
    // caller's object may be gone.
    computer.startDecision(request.pos, request.history, [this, request](const Decision& d) { done(request, d); });
}

void SearchRunner::evaluate(const chess::Position& pos, const std::vector<chess::Position>& history, int timeMs,
                            int threads, EvaluationDone evaluationDone) {
    computer.bookEnabled = false;
    computer.timeLimit(timeMs, timeMs);
    chess::Engine::Settings settings;  // one line at full strength
    settings.threads = threads;
    computer.setEngineSettings(settings);
    thinking->reset(0, pos);
    stopping = false;
    quietSearch = true;
    computer.startDecision(pos, history, [this, evaluationDone = std::move(evaluationDone)](const Decision& d) {
        Evaluation e;
        // Score and move come from the same line where possible. The decision's move steps in when
        // there is no line or its pv is empty; without a line the score stays unset.
        if (const ThinkingReport* line = thinking->last()) {
            e.score = SideScore{line->score, line->isMate};
            if (!line->pv.empty())
                e.best = line->pv[0];
        }
        if (!e.best)
            e.best = d.move;
        // What the line held is already copied into e, since this call may start another search,
        // whose reset wipes the report.
        evaluationDone(e);
    });
}

void SearchRunner::stop() {
    // Set before stopSearch, so that lines arriving while the search winds down are not sent.
    stopping = true;
    computer.stopSearch();
}

void SearchRunner::clearTT() {
    computer.clearTT();
}

}  // namespace gui
