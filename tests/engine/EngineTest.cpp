#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "chess/board/TextIO.h"
#include "chess/engine/Engine.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::legalMoves;

namespace {

const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

Engine::Job jobFor(const char* fen, const SearchLimits& limits) {
    Engine::Job job;
    job.pos = TextIO::readFEN(fen);
    job.rootMoves = legalMoves(job.pos);
    job.orderRootMoves = true;
    job.limits = limits;
    return job;
}

/** Waits until the engine's job has answered; false on timeout. */
bool waitIdle(Engine& engine, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (engine.isRunning()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

// The driver searches the tree a bare search of the same set-up walks.
TEST(EngineTest, RunSearchesOnTheCallersThreadAsTheBenchDoes) {
    Engine engine(19);
    const Engine::Result r = engine.run(jobFor(kiwipete, SearchLimits::depth(5)));
    ASSERT_TRUE(r.best);
    Position pos = TextIO::readFEN(kiwipete);
    EXPECT_EQ("Bxa6", TextIO::moveToString(pos, *r.best, false));
    EXPECT_EQ(6, r.best->score);
    EXPECT_EQ(108463, r.nodes);
    EXPECT_TRUE(r.ponder);  // the table holds the reply
    EXPECT_FALSE(engine.isRunning());
}

TEST(EngineTest, NothingToSearchAnswersWithNoMoveOrTheGivenOne) {
    Engine engine(10);
    Engine::Job mated = jobFor("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", SearchLimits::none());
    EXPECT_TRUE(mated.rootMoves.empty());
    EXPECT_FALSE(engine.run(mated).best);

    Engine::Job given = jobFor(TextIO::startPosFEN, SearchLimits::none());
    given.answer = support::mv("e2", "e4");
    const Engine::Result r = engine.run(given);
    ASSERT_TRUE(r.best);
    EXPECT_TRUE(r.best->equals(support::mv("e2", "e4")));
    EXPECT_EQ(0, r.nodes);
}

TEST(EngineTest, StartAnswersOnceThroughDoneAndCancelDiscardsTheAnswer) {
    Engine engine(16);
    std::atomic<int> answers{0};
    auto done = [&answers](const Engine::Result& r) {
        EXPECT_TRUE(r.best);
        answers++;
    };
    // Ends by itself.
    engine.start(jobFor(kiwipete, SearchLimits::depth(3)), {}, done);
    ASSERT_TRUE(waitIdle(engine, 20000));
    EXPECT_EQ(1, answers);

    // Stopped: answers with its move so far; stop returns once done has.
    engine.start(jobFor(kiwipete, SearchLimits::none()), {}, done);
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(2, answers);

    // Cancelled: no answer at all.
    for (int i = 0; i < 20; i++) {
        engine.start(jobFor(kiwipete, SearchLimits::none()), {}, done);
        engine.cancel();
        EXPECT_FALSE(engine.isRunning());
    }
    EXPECT_EQ(2, answers);

    // A new start stops the job still running, which answers first.
    engine.start(jobFor(kiwipete, SearchLimits::none()), {}, done);
    engine.start(jobFor(kiwipete, SearchLimits::depth(1)), {}, done);
    ASSERT_TRUE(waitIdle(engine, 20000));
    EXPECT_EQ(4, answers);
}

TEST(EngineTest, HoldKeepsTheAnswerUntilReleased) {
    Engine engine(10);
    std::atomic<int> answers{0};
    Engine::Job job = jobFor(TextIO::startPosFEN, SearchLimits::depth(1));
    job.hold = true;
    engine.start(job, {}, [&answers](const Engine::Result&) { answers++; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(0, answers);
    engine.release();
    ASSERT_TRUE(waitIdle(engine, 5000));
    EXPECT_EQ(1, answers);
}

// New time limits given right after the start reach the search, whenever its thread begins.
TEST(EngineTest, TimeLimitsRightAfterTheStartAreKept) {
    Engine engine(16);
    for (int i = 0; i < 20; i++) {
        std::atomic<bool> answered{false};
        engine.start(jobFor(kiwipete, SearchLimits::none()), {},
                     [&answered](const Engine::Result&) { answered = true; });
        engine.setTimeLimits(20, 20);
        EXPECT_TRUE(waitIdle(engine, 10000)) << i;
        engine.stop();
        EXPECT_TRUE(answered);
    }
}

TEST(EngineTest, ReportsComeThroughTheCallbacks) {
    Engine engine(16);
    int depths = 0;
    int pvs = 0;
    int stats = 0;
    SearchCallbacks callbacks;
    callbacks.depth = [&depths](int) { depths++; };
    callbacks.pv = [&pvs](const PvReport& r) {
        EXPECT_FALSE(r.pv.empty());
        pvs++;
    };
    callbacks.stats = [&stats](const StatsReport&) { stats++; };
    engine.run(jobFor(kiwipete, SearchLimits::depth(4)), callbacks);
    EXPECT_EQ(4, depths);
    EXPECT_GE(pvs, 4);
    EXPECT_GE(stats, 1);
}
