// The search is deterministic: for a position, a table size and a depth limit, the tree it walks is fixed.
// These numbers pin that tree, so that speed work cannot change the search without noticing.
// Searches are set up as zelphyr-bench sets them up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Search.h"
#include "chess/engine/TranspositionTable.h"

using namespace chess;

namespace {

struct Signature {
    const char* fen;
    int depth;
    const char* bestMove;
    int score;
    std::int64_t nodes;
};

const Signature signatures[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, "Nf3", 0, 17933},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, "Bxa6", 6, 108463},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7, "Rc4", 20, 67438},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6, "dxc8Q", 624, 112933},
};

}  // namespace

TEST(SearchBenchTest, fixedDepthSearchesWalkTheSameTree) {
    for (const Signature& sig : signatures) {
        Position pos = TextIO::readFEN(sig.fen);
        MoveList moves = MoveGen().legalMoves(pos);
        TranspositionTable tt(19);
        std::vector<std::int64_t> history;
        Search sc(pos, history, tt, SearchLimits::depth(sig.depth));
        sc.scoreMoveList(moves, false, 0);
        const Move best = sc.iterativeDeepening(moves, false);
        EXPECT_EQ(sig.bestMove, TextIO::moveToString(pos, best, false)) << sig.fen;
        EXPECT_EQ(sig.score, best.score) << sig.fen;
        EXPECT_EQ(sig.nodes, sc.getTotalNodes()) << sig.fen;
    }
}
