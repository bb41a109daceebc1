// Counts leaf nodes of the legal move tree: zelphyr-perft [--chess960] [depth] [FEN]
// With --suite FILE [maxDepth], checks every position of an EPD perft suite.
// --chess960 reads every FEN as a Chess960 position; without it, a castling field of file
// letters (HAha) or rights whose king or rook stands off the standard squares tell one.
// --chess960-positions prints the positions of tests/data/chess960.epd, which
// tools/chess960-perft-table.sh counts with another engine.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"

using namespace chess;

// Adds up the legal moves at the last ply instead of descending once more to count each leaf. From
// the start position, depth 2 sums 20 replies for each of 20 moves, giving 400.
static std::uint64_t perft(Position& pos, MoveGen& gen, int depth) {
    // The list is borrowed from the generator and stays in use across the recursive calls, so it
    // goes back only after the loop.
    MoveList& moves = gen.pseudoLegalMoves(pos);
    std::uint64_t n = 0;
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        // The moves are only pseudo-legal. Once one is made the opponent is to move, so a king
        // that can be taken means the mover left it in check.
        if (!MoveGen::canTakeKing(pos))
            n += depth <= 1 ? 1 : perft(pos, gen, depth - 1);
        // Undone for rejected moves too, since all levels share this one board.
        pos.unMakeMove(m, ui);
    }
    gen.returnMoveList(moves);
    return n;
}

static int runSuite(const char* file, int maxDepth, bool chess960) {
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
        Position pos;
        try {
            pos = TextIO::readFEN(fen, chess960);
        } catch (const std::exception& e) {
            std::printf("FAIL %s: %s\n", fen.c_str(), e.what());
            failures++;
            continue;
        }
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

/**
 * The 960 start positions, then seeded random continuations of some of them that have lost
 * part of their castling rights. The walks mostly move pieces off the first rank, so that
 * castling becomes possible.
 */
static int printChess960Positions() {
    for (int n = 0; n < 960; n++)
        std::printf("%s\n", TextIO::chess960StartFEN(n).c_str());
    std::mt19937 rng(960);
    MoveGen gen;
    for (int found = 0; found < 64;) {
        Position pos = TextIO::readFEN(TextIO::chess960StartFEN(int(rng() % 960)));
        const int plies = 6 + int(rng() % 24);
        for (int ply = 0; ply < plies; ply++) {
            const MoveList legal = gen.legalMoves(pos);
            if (legal.empty())
                break;
            std::vector<Move> developing;
            const int firstRank = pos.whiteMove ? 0 : 7;
            for (const Move& m : legal) {
                const int p = pos.getPiece(m.from);
                const bool kingOrRook =
                    p == Piece::WKING || p == Piece::BKING || p == Piece::WROOK || p == Piece::BROOK;
                if (Position::getY(m.from) == firstRank && Position::getY(m.to) != firstRank && !kingOrRook)
                    developing.push_back(m);
            }
            const bool develop = !developing.empty() && rng() % 4 != 0;
            const Move m = develop ? developing[rng() % developing.size()] : legal[rng() % legal.size()];
            UndoInfo ui;
            pos.makeMove(m, ui);
        }
        const int mask = pos.getCastleMask();
        if (mask == 0 || mask == 15)
            continue;
        std::printf("%s\n", TextIO::toFEN(pos).c_str());
        found++;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--chess960-positions")
        return printChess960Positions();
    const bool chess960 = argc >= 2 && std::string(argv[1]) == "--chess960";
    if (chess960) {
        argc--;
        argv++;
    }
    if (argc >= 3 && std::string(argv[1]) == "--suite")
        return runSuite(argv[2], argc >= 4 ? std::atoi(argv[3]) : 4, chess960);
    const int depth = argc >= 2 ? std::atoi(argv[1]) : 5;
    const std::string fen = argc >= 3 ? argv[2] : TextIO::startPosFEN;
    Position pos;
    try {
        pos = TextIO::readFEN(fen, chess960);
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
