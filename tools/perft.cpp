// Counts leaf nodes of the legal move tree: zelphyr-perft [depth] [FEN]
// With --suite FILE [maxDepth], checks every position of an EPD perft suite.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"

using namespace chess;

static std::uint64_t perft(Position& pos, MoveGen& gen, int depth) {
    MoveList& moves = gen.pseudoLegalMoves(pos);
    std::uint64_t n = 0;
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        if (!MoveGen::canTakeKing(pos))
            n += depth <= 1 ? 1 : perft(pos, gen, depth - 1);
        pos.unMakeMove(m, ui);
    }
    gen.returnMoveList(moves);
    return n;
}

static int runSuite(const char* file, int maxDepth) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "Cannot open %s\n", file);
        return 1;
    }
    std::string line;
    int failures = 0, positions = 0;
    MoveGen gen;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string fen, field;
        std::getline(ss, fen, ';');
        if (fen.empty())
            continue;
        Position pos = TextIO::readFEN(fen);
        positions++;
        while (std::getline(ss, field, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            if (std::sscanf(field.c_str(), " D%d %llu", &depth, &expected) != 2 || depth > maxDepth)
                continue;
            const std::uint64_t got = perft(pos, gen, depth);
            if (got != expected) {
                std::printf("FAIL %s depth %d: %llu, expected %llu\n", fen.c_str(), depth, (unsigned long long)got,
                            expected);
                failures++;
            }
        }
    }
    std::printf("%d positions, %d failures\n", positions, failures);
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--suite")
        return runSuite(argv[2], argc >= 4 ? std::atoi(argv[3]) : 4);
    const int depth = argc >= 2 ? std::atoi(argv[1]) : 5;
    const std::string fen = argc >= 3 ? argv[2] : TextIO::startPosFEN;
    Position pos;
    try {
        pos = TextIO::readFEN(fen);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Invalid FEN: %s\n", e.what());
        return 1;
    }
    MoveGen gen;
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t n = perft(pos, gen, depth);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("perft(%d) = %llu  %.3f s  %.0f nodes/s\n", depth, (unsigned long long)n, secs,
                secs > 0 ? double(n) / secs : 0.0);
    return 0;
}
