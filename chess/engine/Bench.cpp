/*
 * Runs the engine over a list of positions and adds up nodes and time. Each FEN becomes a job with
 * its legal root moves and a limit, a single engine runs the jobs one after another, and each
 * result is written out as a table row. The engine's table is the state that outlives a search, so
 * it is reset between positions to keep one from influencing the next.
 */
#include "chess/engine/Bench.h"

#include <cstdio>
#include <ostream>

#include "chess/board/ChessParseError.h"
#include "chess/board/Clock.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Engine.h"

namespace chess {

namespace {

// Table size can affect which entries survive a search and so the node count; totals are
// comparable only at the same size.
constexpr int tableLog2Size = 19;

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. Editing
// the list changes the node total.
const std::vector<std::string>& Bench::positions() {
    static const std::vector<std::string> fens = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "2r3k1/pp3ppp/2n1b3/3p4/3P4/2N1B3/PP3PPP/2R3K1 w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
        "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
        "8/8/4k3/8/2p5/8/B2K4/8 w - - 0 1",
    };
    return fens;
}

Bench::Total Bench::run(const std::vector<std::string>& fens, const Setup& setup, std::ostream& out) {
    Total total;
    const std::int64_t t0 = steadyMillis();
    // One table for all positions, emptied before each as a new one would be: allocating a
    // fresh one per position costs more than the shallow searches themselves.
    Engine engine(tableLog2Size);
    Engine::Settings settings;
    settings.threads = setup.threads;
    engine.setSettings(settings);
    char line[256];
    for (std::size_t n = 0; n < fens.size(); n++) {
        Engine::Job job;
        try {
            job.pos = TextIO::readFEN(fens[n]);
        } catch (const ChessParseError& e) {
            throw ChessParseError("\"" + fens[n] + "\": " + e.what());
        }
        job.rootMoves = legalMoves(job.pos);
        // Mate or stalemate leaves nothing to search and no best move to print, so the row gets
        // dashes and adds no nodes.
        if (job.rootMoves.empty()) {
            std::snprintf(line, sizeof line, "%2zu %-7s %7s %10s %7s  ", n + 1, "-", "-", "-", "-");
            out << line << fens[n] << '\n' << std::flush;
            continue;
        }
        // The first position finds the table as the constructor left it, so no reset is needed.
        if (n > 0)
            engine.table().reset();
        job.orderRootMoves = true;
        job.limits = setup.moveTimeMs > 0 ? SearchLimits::time(setup.moveTimeMs, setup.moveTimeMs)
                                          : SearchLimits::depth(setup.depth);
        // The job is moved into the engine below, so the position needed to write the best move is
        // copied first.
        Position pos = job.pos;
        const std::int64_t start = steadyMillis();
        const Engine::Result r = engine.run(std::move(job));
        total.nodes += r.nodes;
        std::snprintf(line, sizeof line, "%2zu %-7s %7d %10lld %7lld  ", n + 1,
                      TextIO::moveToString(pos, *r.best, false).c_str(), r.best->score, static_cast<long long>(r.nodes),
                      static_cast<long long>(steadyMillis() - start));
        // The FEN goes straight to the stream, not through the fixed buffer, so a long one is not
        // cut off.
        out << line << fens[n] << '\n' << std::flush;
    }
    total.ms = steadyMillis() - t0;
    return total;
}

}  // namespace chess
