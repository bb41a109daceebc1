#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Search.h"
#include "chess/engine/TranspositionTable.h"
#include "tests/support/SearchTestAccess.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::legalMoves;

namespace {

constexpr int MATE0 = Search::MATE0;

bool contains(const MoveList& moves, const Move& m) {
    for (const Move& x : moves)
        if (x.equals(m))
            return true;
    return false;
}

struct PVReport {
    int depth, selDepth, score;
    bool isMate, upperBound, lowerBound;
    MoveList pv;
};

/** Keeps what a search reports. */
struct Recorder {
    std::vector<int> depths;
    std::vector<PVReport> pvs;
    int currMoves = 0;
    int stats = 0;
    int lastHashFull = -1;

    SearchCallbacks callbacks() {
        SearchCallbacks c;
        c.depth = [this](int depth) { depths.push_back(depth); };
        c.currMove = [this](const Move&, int) { currMoves++; };
        c.pv = [this](const PvReport& r) {
            pvs.push_back({r.depth, r.selDepth, r.score, r.isMate, r.upperBound, r.lowerBound, r.pv});
        };
        c.stats = [this](const StatsReport& r) {
            stats++;
            lastHashFull = r.hashFull;
        };
        return c;
    }
};

class SearchTest : public ::testing::Test {
protected:
    TranspositionTable tt{16};
    std::vector<std::int64_t> history;

    /** A search to maxDepth without time or node limits. */
    Move search(const std::string& fen, int maxDepth, Recorder* recorder = nullptr) {
        Position pos = TextIO::readFEN(fen);
        MoveList moves = legalMoves(pos);
        Search sc(pos, history, tt, SearchLimits::depth(maxDepth));
        if (recorder)
            sc.setCallbacks(recorder->callbacks());
        return sc.iterativeDeepening(moves, false);
    }
};

}  // namespace

TEST_F(SearchTest, nodeScores) {
    struct Case {
        const char* fen;
        int expected;
        const char* what;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, "stalemate"},
        {"R6k/8/6K1/8/8/8/8/8 b - - 0 1", 2 + 1 - MATE0, "checkmate"},
        {"7k/R7/6K1/8/8/8/8/8 w - - 100 80", 0, "fifty-move rule, though a mate is on the board"},
        {"R6k/8/6K1/8/8/8/8/8 b - - 100 80", 2 + 1 - MATE0, "checkmate at the fifty-move limit"},
        {"7k/R7/6K1/8/8/8/8/8 w - - 0 1", MATE0 - 4, "mate in one, the mated side at ply 3"},
    };
    for (const Case& c : cases) {
        const Position pos = TextIO::readFEN(c.fen);
        Search sc(pos, history, tt);
        for (int depth : {1, 2, 4}) {
            EXPECT_EQ(c.expected, SearchTestAccess::negaScout(sc, -MATE0, MATE0, 2, depth, -1))
                << c.what << " at depth " << depth;
            EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos)) << c.what;
            EXPECT_TRUE(history.empty());
        }
    }
}

TEST_F(SearchTest, repetitionRule) {
    const std::int64_t k = 0x1234;
    struct Case {
        std::vector<std::int64_t> list;
        int firstNew;
        bool draw;
    } cases[] = {
        {{k, 1, 2, 3}, 4, false},        // once in the game history
        {{k, 1, k, 2, 3, 4}, 6, true},   // twice in the game history
        {{k, 1, 2, 3}, 0, true},         // once on the search path
        {{k, 1, 2, 3, 4, 5}, 2, false},  // once, before the search path
        {{1, k, 2, 3}, 0, false},        // the other side to move
        {{k, 1, 2}, 0, false},           // the position two plies back is never a repetition
        {{}, 0, false},
    };
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    pos.hashKey = k;
    for (const Case& c : cases)
        EXPECT_EQ(c.draw, Search::canClaimDrawRep(pos, c.list, c.firstNew)) << c.list.size() << " " << c.firstNew;
}

TEST_F(SearchTest, repeatedPositionScoresZeroInTheNodeSearch) {
    const Position pos = TextIO::readFEN("7k/R7/6K1/8/8/8/8/8 w - - 0 1");
    history = {pos.zobristHash(), 1, 2, 3};
    Search once(pos, history, tt);
    EXPECT_EQ(MATE0 - 2, SearchTestAccess::negaScout(once, -MATE0, MATE0, 0, 2, -1));  // in the game history only once
    history = {pos.zobristHash(), 1, pos.zobristHash(), 2, 3, 4};
    Search twice(pos, history, tt);
    EXPECT_EQ(0, SearchTestAccess::negaScout(twice, -MATE0, MATE0, 0, 2, -1));
}

TEST_F(SearchTest, quiescence) {
    {
        // In check with no legal move: the mated score.
        Search sc(TextIO::readFEN("R6k/8/6K1/8/8/8/8/8 b - - 0 1"), history, tt);
        EXPECT_EQ(3 + 1 - MATE0, SearchTestAccess::quiesce(sc, -MATE0, MATE0, 3, 0, true));
    }
    {
        // Stand pat at or above beta returns the evaluation without searching a move.
        Search sc(TextIO::readFEN("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1"), history, tt);
        const int eval = SearchTestAccess::eval(sc).evalPos(SearchTestAccess::pos(sc));
        EXPECT_EQ(eval, SearchTestAccess::quiesce(sc, -MATE0, eval, 0, 0, false));
        EXPECT_EQ(1, SearchTestAccess::qNodes(sc));
        // Deep in the quiescence search the losing capture Qxd5 is skipped: only the stand pat is left.
        SearchTestAccess::qNodes(sc) = 0;
        EXPECT_EQ(eval, SearchTestAccess::quiesce(sc, -MATE0, MATE0, 0, -3, false));
        EXPECT_EQ(1, SearchTestAccess::qNodes(sc));
        // At depth 0 the queen's checks are tried.
        SearchTestAccess::qNodes(sc) = 0;
        SearchTestAccess::quiesce(sc, -MATE0, MATE0, 0, 0, false);
        EXPECT_GT(SearchTestAccess::qNodes(sc), 1);
    }
    {
        // A side that can capture the king at depth 0 scores the illegal-move value.
        Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/4RK2 b - - 0 1");
        pos.setWhiteMove(true);
        Search sc(pos, history, tt);
        EXPECT_EQ(MATE0 - 2, SearchTestAccess::quiesce(sc, -MATE0, -20000, 2, 0, false));
        EXPECT_EQ(MATE0 - 2, SearchTestAccess::quiesce(sc, -MATE0, MATE0, 2, -1, false));
    }
}

TEST_F(SearchTest, mateInOneScores31998) {
    Recorder rec;
    const Move m = search("7k/R7/6K1/8/8/8/8/8 w - - 0 1", -1, &rec);
    EXPECT_EQ(MATE0 - 2, m.score);
    Position pos = TextIO::readFEN("7k/R7/6K1/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ("Ra8#", TextIO::moveToString(pos, m, false));
    EXPECT_EQ(std::vector<int>({1, 2}), rec.depths);  // 2 >= 32000 - 31998
    ASSERT_FALSE(rec.pvs.empty());
    EXPECT_TRUE(rec.pvs.back().isMate);
    EXPECT_EQ(1, rec.pvs.back().score);
}

// Castling with the king's rook d1 mates; in Chess960 the move is the king taking its rook.
TEST_F(SearchTest, chess960CastlingMates) {
    const char* fen = "2rkr3/2p1p3/1N6/8/8/8/8/RK6 w A - 0 1";
    const Move m = search(fen, -1);
    EXPECT_EQ(MATE0 - 2, m.score);
    Position pos = TextIO::readFEN(fen);
    EXPECT_EQ("O-O-O#", TextIO::moveToString(pos, m, false));
    EXPECT_EQ(m, Move(TextIO::getSquare("b1"), TextIO::getSquare("a1"), Piece::EMPTY));
}

// A Chess960 castling lands on the king's own rook and is a quiet move: neither scored as a
// capture nor searched in quiescence unless it checks.
TEST_F(SearchTest, chess960CastlingIsQuiet) {
    const Position pos = TextIO::readFEN("6rk/6pp/8/8/8/8/8/RK6 w A - 0 1");
    const Move castle(TextIO::getSquare("b1"), TextIO::getSquare("a1"), Piece::EMPTY);
    Search sc(pos, history, tt);
    MoveList captures = legalMoves(pos);
    ASSERT_NE(std::find(captures.begin(), captures.end(), castle), captures.end());
    sc.scoreMoveList(captures, true, 0);
    EXPECT_EQ(0u, captures.size());
    // No move of White's checks and none captures: the stand pat is the only node.
    SearchTestAccess::quiesce(sc, -MATE0, MATE0, 0, 0, false);
    EXPECT_EQ(1, SearchTestAccess::qNodes(sc));
}

TEST_F(SearchTest, mateInTwoFoundAtDepthThreeAndSearchStopsAfterDepthFour) {
    Recorder rec;
    const Move m = search("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", -1, &rec);
    EXPECT_EQ(MATE0 - 4, m.score);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), rec.depths);
    bool reportedAtThree = false;
    for (const PVReport& r : rec.pvs) {
        if (r.depth == 3 && !r.upperBound && !r.lowerBound) {
            reportedAtThree = true;
            EXPECT_TRUE(r.isMate);
            EXPECT_EQ(2, r.score);
            EXPECT_EQ(3u, r.pv.size());
        }
    }
    EXPECT_TRUE(reportedAtThree);
    Position pos = TextIO::readFEN("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1");
    const std::string text = TextIO::moveToString(pos, m, false);
    EXPECT_TRUE(text == "Ra7" || text == "Rb7") << text;
}

TEST_F(SearchTest, depthOneSortsTheRootMoves) {
    Position pos = TextIO::readFEN("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    MoveList moves = legalMoves(pos);
    const MoveList before = moves;
    Recorder rec;
    Search sc(pos, history, tt, SearchLimits::depth(1));
    sc.setCallbacks(rec.callbacks());
    const Move best = sc.iterativeDeepening(moves, false);

    ASSERT_EQ(before.size(), moves.size());
    for (const Move& m : before)
        EXPECT_TRUE(contains(moves, m));
    for (std::size_t i = 1; i < moves.size(); i++)
        EXPECT_GE(moves[i - 1].score, moves[i].score) << i;
    EXPECT_TRUE(best.equals(moves[0]));
    EXPECT_EQ(moves[0].score, best.score);
    EXPECT_EQ(std::vector<int>({1}), rec.depths);
    ASSERT_EQ(1u, rec.pvs.size());
    EXPECT_EQ(1, rec.pvs[0].depth);
    EXPECT_EQ(best.score, rec.pvs[0].score);
    ASSERT_FALSE(rec.pvs[0].pv.empty());
    EXPECT_TRUE(rec.pvs[0].pv[0].equals(best));
    EXPECT_EQ(0, rec.currMoves);  // the search took less than a second
    EXPECT_EQ(1, rec.stats);      // the final report only: no node of depth > 2 was searched
}

TEST_F(SearchTest, reportsEveryIteration) {
    Recorder rec;
    const Move best = search("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, &rec);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5}), rec.depths);
    EXPECT_GE(rec.stats, 2);  // the first check in the tree reports at once, and the end of the search
    ASSERT_FALSE(rec.pvs.empty());
    int lastDepth = 0;
    int beyondDepth = 0;
    for (const PVReport& r : rec.pvs) {
        EXPECT_GE(r.depth, lastDepth);
        lastDepth = r.depth;
        EXPECT_FALSE(r.upperBound && r.lowerBound);
        EXPECT_FALSE(r.pv.empty());
        // The first move's line of an iteration reaches its depth; captures and checks go further.
        EXPECT_GE(r.selDepth, r.depth);
        beyondDepth = std::max(beyondDepth, r.selDepth - r.depth);
    }
    EXPECT_EQ(5, lastDepth);
    EXPECT_GT(beyondDepth, 0);
    EXPECT_GT(rec.lastHashFull, 0);
    EXPECT_EQ(tt.hashFull(), rec.lastHashFull);
    const PVReport& last = rec.pvs.back();
    EXPECT_FALSE(last.upperBound || last.lowerBound);
    EXPECT_TRUE(last.pv[0].equals(best));
    EXPECT_EQ(best.score, last.score);
}

// Every root move keeps its own result; the best one's line is the one reported last.
TEST_F(SearchTest, rootMovesRecordTheirResults) {
    const Position pos = TextIO::readFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    MoveList moves = legalMoves(pos);
    Recorder rec;
    Search sc(pos, history, tt, SearchLimits::depth(4));
    sc.setCallbacks(rec.callbacks());
    const Move best = sc.iterativeDeepening(moves, false);

    const std::vector<RootMove>& root = sc.getRootMoves();
    ASSERT_EQ(moves.size(), root.size());
    EXPECT_TRUE(root[0].move.equals(best));
    EXPECT_EQ(best.score, root[0].score);
    EXPECT_EQ(4, root[0].depth);
    ASSERT_FALSE(rec.pvs.empty());
    EXPECT_EQ(rec.pvs.back().pv, root[0].pv);
    for (std::size_t i = 0; i < root.size(); i++) {
        EXPECT_TRUE(root[i].move.equals(moves[i])) << i;  // the caller's list in the same order
        EXPECT_EQ(root[i].score, moves[i].score) << i;
        EXPECT_GE(root[i].depth, 1) << i;
        EXPECT_LE(root[i].score, best.score) << i;
    }
}

// Both ways to stop from outside: the stop flag, and both time limits 0.
TEST_F(SearchTest, stopFromAnotherThreadReturnsALegalMoveAndRestoresEverything) {
    const Position pos = TextIO::readFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (const bool byFlag : {true, false}) {
        history = {11, 22, 33};
        MoveList moves = legalMoves(pos);
        const MoveList legal = moves;
        std::atomic<bool> stop{false};
        Search sc(pos, history, tt, SearchLimits::none(), &stop);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (byFlag)
                stop = true;
            else
                sc.timeLimit(0, 0);
        });
        const Move best = sc.iterativeDeepening(moves, false);
        stopper.join();

        EXPECT_TRUE(contains(legal, best)) << byFlag;
        EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos)) << byFlag;
        EXPECT_EQ(pos.zobristHash(), SearchTestAccess::pos(sc).zobristHash());
        EXPECT_EQ(std::vector<std::int64_t>({11, 22, 33}), history);

        // The search object stays usable after the stop.
        stop = false;
        sc.timeLimit(100, 100);
        MoveList again = legal;
        const Move next = sc.iterativeDeepening(again, false);
        EXPECT_TRUE(contains(legal, next)) << byFlag;
        EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos));
        EXPECT_EQ(3u, history.size());
    }
}

// A table shared between threads may hold, under a position's key, a move that belongs to
// another position. Such a move is never played: here each position one and two plies deep
// holds the move that led to it, whose origin is empty there.
TEST_F(SearchTest, storedMoveOfAnotherPositionIsNeverPlayed) {
    const Position pos = TextIO::readFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const auto plant = [this](const Position& after, const Move& m) {
        tt.insert(after.historyHash(), m, TranspositionTable::T_LE, 0, 1);
    };
    for (const Move& m : legalMoves(pos)) {
        Position child = pos;
        UndoInfo ui;
        child.makeMove(m, ui);
        plant(child, m);
        for (const Move& r : legalMoves(child)) {
            Position grandchild = child;
            grandchild.makeMove(r, ui);
            plant(grandchild, r);
        }
    }
    MoveList moves = legalMoves(pos);
    const MoveList legal = moves;
    Search sc(pos, history, tt, SearchLimits::depth(5));
    const Move best = sc.iterativeDeepening(moves, false);
    EXPECT_TRUE(contains(legal, best));
    EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos));
    EXPECT_EQ(pos.zobristHash(), SearchTestAccess::pos(sc).zobristHash());
}

TEST_F(SearchTest, nodeLimitStopsTheSearch) {
    const Position pos = TextIO::readFEN("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    MoveList moves = legalMoves(pos);
    const MoveList legal = moves;
    Search sc(pos, history, tt, {SearchLimits::NONE, SearchLimits::NONE, SearchLimits::NONE, 20000});
    const Move best = sc.iterativeDeepening(moves, false);
    EXPECT_TRUE(contains(legal, best));
    EXPECT_GE(sc.getTotalNodes(), 20000);
    EXPECT_LT(sc.getTotalNodes(), 200000);
    EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos));
    EXPECT_TRUE(history.empty());
}

// With helpers the node limit counts every thread's nodes, as the total does: the main
// search's own share stays below the limit.
TEST_F(SearchTest, nodeLimitCountsTheHelpersNodes) {
    const Position pos = TextIO::readFEN("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    MoveList moves = legalMoves(pos);
    const MoveList legal = moves;
    const int limit = 300000;
    Search sc(pos, history, tt, {SearchLimits::NONE, SearchLimits::NONE, SearchLimits::NONE, limit});
    sc.setThreads(4);
    const Move best = sc.iterativeDeepening(moves, false);
    EXPECT_TRUE(contains(legal, best));
    EXPECT_GE(sc.getTotalNodes(), limit);
    EXPECT_LT(sc.getTotalNodes(), limit + limit / 2);
    EXPECT_LT(sc.publishedNodes(), limit);
    EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos));
    EXPECT_TRUE(history.empty());
}

TEST_F(SearchTest, verbosePrintout) {
    const Position pos = TextIO::readFEN("7k/R7/6K1/8/8/8/8/8 w - - 0 1");
    MoveList moves = legalMoves(pos);
    Search sc(pos, history, tt, SearchLimits::depth(1));
    std::ostringstream given;
    sc.setVerboseOutput(given);
    testing::internal::CaptureStdout();
    sc.iterativeDeepening(moves, true);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    const std::string out = given.str();

    const std::vector<std::string> lines = support::lines(out);
    // One line per root move, twenty statistics lines, the time line.
    ASSERT_EQ(moves.size() + 21, lines.size()) << out;
    bool mateLine = false;
    for (std::size_t i = 0; i < moves.size(); i++) {
        // Move left-aligned in 6 columns, score, nodes and quiescence nodes right-aligned in 6; at depth 1
        // every move improves on -32000, so each line has the star and its principal variation.
        const std::string& line = lines[i];
        ASSERT_GT(line.size(), 30u) << line;
        int score, nodes, qNodes;
        EXPECT_EQ(3, std::sscanf(line.c_str() + 7, "%6d %6d %6d", &score, &nodes, &qNodes)) << line;
        EXPECT_EQ(' ', line[6]) << line;
        EXPECT_NE(' ', line[12]) << line;
        EXPECT_NE(' ', line[19]) << line;
        EXPECT_EQ(" * ", line.substr(27, 3)) << line;
        EXPECT_EQ(line.substr(0, line.find(' ')), line.substr(30, line.find(' '))) << line;
        if (line.rfind("Ra8#    31998 ", 0) == 0)
            mateLine = true;
    }
    EXPECT_TRUE(mateLine) << out;
    for (int i = 0; i < 20; i++) {
        const std::string& line = lines[moves.size() + i];
        int idx, plyNodes, depthNodes;
        EXPECT_EQ(3, std::sscanf(line.c_str(), "%2d %7d %7d", &idx, &plyNodes, &depthNodes)) << line;
        EXPECT_EQ(i, idx);
        EXPECT_EQ(18u, line.size()) << line;
    }
    double seconds;
    int depth, nps;
    const std::string& timeLine = lines.back();
    EXPECT_EQ(3, std::sscanf(timeLine.c_str(), "Time: %lf depth:%d nps:%d", &seconds, &depth, &nps)) << timeLine;
    EXPECT_EQ(1, depth);
    EXPECT_EQ(timeLine.find('.') + 4, timeLine.find(" depth:")) << timeLine;
}

// Without a stream of its own the search prints to stdout, the same lines up to the time taken.
TEST_F(SearchTest, verbosePrintoutGoesToStdoutByDefault) {
    const Position pos = TextIO::readFEN("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    std::vector<std::string> printed[2];
    for (int run = 0; run < 2; run++) {
        MoveList moves = legalMoves(pos);
        TranspositionTable table(16);
        std::vector<std::int64_t> keys;
        Search sc(pos, keys, table, SearchLimits::depth(4));
        std::ostringstream given;
        if (run == 1)
            sc.setVerboseOutput(given);
        testing::internal::CaptureStdout();
        sc.iterativeDeepening(moves, true);
        const std::string out = testing::internal::GetCapturedStdout();
        for (const std::string& line : support::lines(run == 0 ? out : given.str()))
            if (line.rfind("Time: ", 0) != 0)
                printed[run].push_back(line);
    }
    EXPECT_GT(printed[0].size(), 80u);
    EXPECT_EQ(printed[0], printed[1]);
}

// Selection picks the first of the best scores, whatever the list's length and ties: checked
// against a plain scan over lists full of equal scores.
TEST_F(SearchTest, selectBestAgreesWithAPlainScan) {
    Search sc(TextIO::readFEN(TextIO::startPosFEN), history, tt);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int trial = 0; trial < 2000; trial++) {
        MoveList moves;
        const int n = 1 + int(next() % 40);
        for (int i = 0; i < n; i++)
            moves.emplace_back(i, 63 - i, Piece::EMPTY, int(next() % 5) - 2);
        MoveList expected = moves;
        const int from = int(next() % n);
        int b = from;
        for (int i = from + 1; i < n; i++)
            if (expected[i].score > expected[b].score)
                b = i;
        std::swap(expected[b], expected[from]);
        SearchTestAccess::selectBest(sc, moves, from);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(expected[i].from, moves[i].from) << "trial " << trial << " index " << i;
    }
}
