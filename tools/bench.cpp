// Searches of a fixed set of positions: zelphyr-bench [-d depth] [-m movetime_ms] [-t threads] [-f FEN]
// At its default depth on one thread the total node count is the search's signature: a change
// in it means the tree changed. A move time or more threads measure speed instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "chess/board/ChessParseError.h"
#include "chess/board/NumberFormatError.h"
#include "chess/engine/Bench.h"
#include "chess/engine/Engine.h"

using namespace chess;

namespace {

int usage() {
    std::fprintf(stderr, "usage: zelphyr-bench [-d depth] [-m movetime_ms] [-t threads] [-f FEN]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Bench::Setup setup;
    std::vector<std::string> fens = Bench::positions();
    for (int i = 1; i < argc; i++) {
        const bool hasValue = i + 1 < argc;
        int* number = nullptr;
        int min = 1;
        int max = 1 << 30;
        if ((!std::strcmp(argv[i], "-d") || !std::strcmp(argv[i], "--depth")) && hasValue) {
            number = &setup.depth;
        } else if ((!std::strcmp(argv[i], "-m") || !std::strcmp(argv[i], "--movetime")) && hasValue) {
            number = &setup.moveTimeMs;
        } else if ((!std::strcmp(argv[i], "-t") || !std::strcmp(argv[i], "--threads")) && hasValue) {
            number = &setup.threads;
            max = Engine::MAX_THREADS;
        } else if ((!std::strcmp(argv[i], "-f") || !std::strcmp(argv[i], "--fen")) && hasValue) {
            fens.assign(1, argv[++i]);
            continue;
        } else {
            return usage();
        }
        try {
            *number = NumberFormatError::parseInt(argv[++i]);
        } catch (const NumberFormatError&) {
            return usage();
        }
        if (*number < min || *number > max)
            return usage();
    }

    Bench::Total total;
    try {
        total = Bench::run(fens, setup, std::cout);
    } catch (const ChessParseError& e) {
        std::fprintf(stderr, "Bad FEN %s\n", e.what());
        return 1;
    }
    if (setup.moveTimeMs > 0)
        std::printf("Move time: %d ms\n", setup.moveTimeMs);
    else
        std::printf("Depth: %d\n", setup.depth);
    std::printf("Threads: %d\n", setup.threads);
    std::printf("Total nodes: %lld\n", static_cast<long long>(total.nodes));
    std::printf("Time: %.3f s\n", double(total.ms) / 1000.0);
    std::printf("Nodes/s: %lld\n", static_cast<long long>(total.nps()));
    return 0;
}
