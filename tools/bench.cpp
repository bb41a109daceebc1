// Fixed-depth searches of a fixed set of positions: zelphyr-bench [-d depth] [-f FEN]
// The total node count is the search's signature: a change in it means the tree changed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chess/board/ChessParseError.h"
#include "chess/board/Clock.h"
#include "chess/board/MoveGen.h"
#include "chess/board/NumberFormatError.h"
#include "chess/engine/Search.h"
#include "chess/board/TextIO.h"
#include "chess/engine/TranspositionTable.h"

using namespace chess;

namespace {

const char* const defaultFens[] = {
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

constexpr int defaultDepth = 8;
constexpr int tableLog2Size = 19;

int usage() {
    std::fprintf(stderr, "usage: zelphyr-bench [-d depth] [-f FEN]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = defaultDepth;
    std::vector<std::string> fens(std::begin(defaultFens), std::end(defaultFens));
    for (int i = 1; i < argc; i++) {
        const bool hasValue = i + 1 < argc;
        if ((!std::strcmp(argv[i], "-d") || !std::strcmp(argv[i], "--depth")) && hasValue) {
            try {
                depth = NumberFormatError::parseInt(argv[++i]);
            } catch (const NumberFormatError&) {
                return usage();
            }
            if (depth < 1)
                return usage();
        } else if ((!std::strcmp(argv[i], "-f") || !std::strcmp(argv[i], "--fen")) && hasValue) {
            fens.assign(1, argv[++i]);
        } else {
            return usage();
        }
    }

    std::int64_t totalNodes = 0;
    const std::int64_t t0 = steadyMillis();
    // One table for all positions, emptied before each as a new one would be: allocating a
    // fresh one per position costs more than the shallow searches themselves.
    TranspositionTable tt(tableLog2Size);
    for (std::size_t n = 0; n < fens.size(); n++) {
        Position pos;
        try {
            pos = TextIO::readFEN(fens[n]);
        } catch (const ChessParseError& e) {
            std::fprintf(stderr, "Bad FEN \"%s\": %s\n", fens[n].c_str(), e.what());
            return 1;
        }
        MoveList moves = MoveGen().legalMoves(pos);
        if (moves.empty()) {
            std::printf("%2zu %-7s %7s %10s  %s\n", n + 1, "-", "-", "-", fens[n].c_str());
            continue;
        }
        if (n > 0)
            tt.reset();
        std::vector<std::int64_t> history;
        Search sc(pos, history, tt, SearchLimits::depth(depth));
        sc.scoreMoveList(moves, false, 0);
        const Move best = sc.iterativeDeepening(moves, false);
        const std::int64_t nodes = sc.getTotalNodes();
        totalNodes += nodes;
        std::printf("%2zu %-7s %7d %10lld  %s\n", n + 1, TextIO::moveToString(pos, best, false).c_str(), best.score,
                    static_cast<long long>(nodes), fens[n].c_str());
        std::fflush(stdout);
    }
    const std::int64_t ms = steadyMillis() - t0;
    std::printf("Depth: %d\n", depth);
    std::printf("Total nodes: %lld\n", static_cast<long long>(totalNodes));
    std::printf("Time: %.3f s\n", double(ms) / 1000.0);
    std::printf("Nodes/s: %lld\n", static_cast<long long>(ms > 0 ? totalNodes * 1000 / ms : 0));
    return 0;
}
