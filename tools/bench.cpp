// Fixed-depth searches of a fixed set of positions: zelphyr-bench [-d depth] [-f FEN]
// The total node count is the search's signature: a change in it means the tree changed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "chess/board/ChessParseError.h"
#include "chess/board/NumberFormatError.h"
#include "chess/engine/Bench.h"

using namespace chess;

namespace {

int usage() {
    std::fprintf(stderr, "usage: zelphyr-bench [-d depth] [-f FEN]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = Bench::DEFAULT_DEPTH;
    std::vector<std::string> fens = Bench::positions();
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

    Bench::Total total;
    try {
        total = Bench::run(fens, depth, std::cout);
    } catch (const ChessParseError& e) {
        std::fprintf(stderr, "Bad FEN %s\n", e.what());
        return 1;
    }
    std::printf("Depth: %d\n", depth);
    std::printf("Total nodes: %lld\n", static_cast<long long>(total.nodes));
    std::printf("Time: %.3f s\n", double(total.ms) / 1000.0);
    std::printf("Nodes/s: %lld\n", static_cast<long long>(total.nps()));
    return 0;
}
