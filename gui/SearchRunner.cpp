#include "gui/SearchRunner.h"

#include <utility>

#include "chess/board/Clock.h"
#include "chess/engine/SearchCallbacks.h"

namespace gui {

/** Turns the search's reports into thinking reports. */
class SearchRunner::Listener {
public:
    static constexpr std::int64_t THROTTLE_MS = 100;

    explicit Listener(SearchRunner& runner) : runner(runner) {}

    chess::SearchCallbacks callbacks() {
        chess::SearchCallbacks c;
        c.depth = [this](int depth) { notifyDepth(depth); };
        c.pv = [this](const chess::PvReport& r) { notifyPV(r); };
        c.stats = [this](int nodes, int nps, int time) { notifyStats(nodes, nps, time); };
        return c;
    }

    /** Before a search of root starts. */
    void reset(std::int64_t generation, const chess::Position& root) {
        current = ThinkingReport{};
        current.generation = generation;
        current.root = root;
        haveReport = false;
        lastSent = 0;
    }

    void notifyDepth(int depth) {
        // A stop that came before the search had set its limits is applied here.
        if (runner.stopRequested)
            runner.computer.stopSearch();
        if (depth > 1 && haveReport && !runner.stopRequested)
            send(true);
    }

    void notifyPV(const chess::PvReport& r) {
        current.depth = r.depth;
        current.score = r.score;
        current.isMate = r.isMate;
        current.upperBound = r.upperBound;
        current.lowerBound = r.lowerBound;
        current.pv = r.pv;
        current.nodes = r.nodes;
        current.nps = r.nps;
        current.timeMs = r.time;
        haveReport = true;
        sendThrottled();
    }

    void notifyStats(int nodes, int nps, int time) {
        current.nodes = nodes;
        current.nps = nps;
        current.timeMs = time;
        if (haveReport)
            sendThrottled();
    }

private:
    void sendThrottled() {
        if (chess::steadyMillis() - lastSent >= THROTTLE_MS && !runner.stopRequested)
            send(false);
    }

    void send(bool final) {
        lastSent = chess::steadyMillis();
        current.final = final;
        runner.report(current);
    }

    SearchRunner& runner;
    ThinkingReport current;
    bool haveReport = false;
    std::int64_t lastSent = 0;
};

SearchRunner::SearchRunner(ReportSink report, DoneSink done)
    : report(std::move(report)), done(std::move(done)), computer(quiet, false),
      listener(std::make_unique<Listener>(*this)) {
    computer.verbose = false;
    computer.callbacks = listener->callbacks();
}

SearchRunner::~SearchRunner() {
    stop();
}

void SearchRunner::start(Request request) {
    // A search that ended by itself has called its done sink already.
    if (thread.joinable())
        thread.join();
    computer.bookEnabled = request.book && !request.analysis;
    const int t = request.analysis ? -1 : request.timeMs;
    computer.timeLimit(t, t);
    listener->reset(request.generation, request.pos);
    stopRequested = false;
    thread = std::thread(&SearchRunner::run, this, std::move(request));
}

void SearchRunner::stop() {
    if (!thread.joinable())
        return;
    stopRequested = true;
    computer.stopSearch();
    thread.join();
}

void SearchRunner::clearTT() {
    computer.clearTT();
}

void SearchRunner::run(const Request& request) {
    std::optional<Decision> decision;
    try {
        decision = computer.decide(request.pos, request.history);
    } catch (const std::exception&) {
        // No decision: the human may go on.
    }
    done(request, decision);
}

}  // namespace gui
