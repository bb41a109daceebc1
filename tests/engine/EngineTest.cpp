#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/TextIO.h"
#include "chess/engine/Bench.h"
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

// A done that starts the next job runs a series on the engine's thread; a stop or cancel
// given at any point ends the series, and no done comes after it has returned.
TEST(EngineTest, StartFromDoneRunsASeriesUntilStopped) {
    Engine engine(16);
    std::atomic<int> answers{0};
    std::function<void(const Engine::Result&)> next = [&](const Engine::Result& r) {
        EXPECT_TRUE(r.best);
        if (++answers < 5)
            engine.start(jobFor(kiwipete, SearchLimits::depth(2)), {}, next);
    };
    engine.start(jobFor(kiwipete, SearchLimits::depth(2)), {}, next);
    ASSERT_TRUE(waitIdle(engine, 20000));
    EXPECT_EQ(5, answers);

    for (const bool cancel : {false, true})
        for (int i = 0; i < 20; i++) {
            std::atomic<bool> ended{false};
            std::atomic<int> lateAnswers{0};
            std::function<void(const Engine::Result&)> endless = [&](const Engine::Result&) {
                if (ended)
                    lateAnswers++;
                engine.start(jobFor(kiwipete, SearchLimits::depth(1)), {}, endless);
            };
            engine.start(jobFor(kiwipete, SearchLimits::depth(1)), {}, endless);
            std::this_thread::sleep_for(std::chrono::microseconds(200 * i));
            if (cancel)
                engine.cancel();
            else
                engine.stop();
            ended = true;
            EXPECT_FALSE(engine.isRunning());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(0, lateAnswers);
        }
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

namespace {

/** The reports of one search, and the engine's answer. */
struct Reported {
    std::vector<PvReport> pvs;
    Engine::Result result;
};

Reported runReported(Engine& engine, Engine::Job job) {
    Reported out;
    SearchCallbacks callbacks;
    callbacks.pv = [&out](const PvReport& r) { out.pvs.push_back(r); };
    out.result = engine.run(std::move(job), callbacks);
    return out;
}

Engine::Settings multiPv(int lines) {
    Engine::Settings s;
    s.multiPv = lines;
    return s;
}

}  // namespace

// Each depth reports its lines together, numbered from 1, best first, each with its own
// first move; the answer is the first line's move.
TEST(EngineTest, SeveralLinesAreReportedPerDepthBestFirst) {
    Engine engine(16);
    engine.setSettings(multiPv(3));
    const Reported r = runReported(engine, jobFor(kiwipete, SearchLimits::depth(5)));
    ASSERT_EQ(r.pvs.size(), 15u);
    for (std::size_t i = 0; i < r.pvs.size(); i++) {
        const PvReport& p = r.pvs[i];
        EXPECT_EQ(p.depth, int(i / 3) + 1);
        EXPECT_EQ(p.multiPv, int(i % 3) + 1);
        EXPECT_FALSE(p.upperBound || p.lowerBound);
        ASSERT_FALSE(p.pv.empty());
        if (p.multiPv > 1) {
            EXPECT_LE(p.score, r.pvs[i - 1].score);
            EXPECT_FALSE(p.pv[0].equals(r.pvs[i - 1].pv[0]));
            if (p.multiPv == 3) {
                EXPECT_FALSE(p.pv[0].equals(r.pvs[i - 2].pv[0]));
            }
        }
    }
    ASSERT_TRUE(r.result.best);
    EXPECT_TRUE(r.result.best->equals(r.pvs[12].pv[0]));
    ASSERT_EQ(r.result.lines.size(), 3u);
    for (std::size_t i = 0; i < 3; i++)
        EXPECT_TRUE(r.result.lines[i].move.equals(r.pvs[12 + i].pv[0]));
}

TEST(EngineTest, NoMoreLinesThanLegalMoves) {
    Engine engine(16);
    engine.setSettings(multiPv(5));
    Engine::Job job = jobFor("k7/8/8/8/8/7P/7r/K7 w - - 0 1", SearchLimits::depth(4));
    ASSERT_EQ(job.rootMoves.size(), 2u);
    const Reported r = runReported(engine, std::move(job));
    ASSERT_EQ(r.pvs.size(), 8u);
    for (std::size_t i = 0; i < r.pvs.size(); i++)
        EXPECT_EQ(r.pvs[i].multiPv, int(i % 2) + 1);
    EXPECT_EQ(r.result.lines.size(), 2u);
}

// One line and no level, however the other settings stand, search the tree and report the
// lines of the default settings.
TEST(EngineTest, OneLineAtFullStrengthIsTheDefaultSearch) {
    Engine plain(16);
    const Reported expected = runReported(plain, jobFor(kiwipete, SearchLimits::depth(6)));
    Engine::Settings s = multiPv(1);
    s.limitStrength = false;
    s.elo = StrengthLevel::MIN_ELO;
    s.skillLevel = StrengthLevel::MAX_SKILL;
    Engine same(16);
    same.setSettings(s);
    const Reported r = runReported(same, jobFor(kiwipete, SearchLimits::depth(6)));
    EXPECT_EQ(r.result.nodes, expected.result.nodes);
    ASSERT_TRUE(r.result.best && expected.result.best);
    EXPECT_TRUE(r.result.best->equals(*expected.result.best));
    ASSERT_EQ(r.pvs.size(), expected.pvs.size());
    for (std::size_t i = 0; i < r.pvs.size(); i++) {
        EXPECT_EQ(r.pvs[i].multiPv, 0);
        EXPECT_EQ(r.pvs[i].depth, expected.pvs[i].depth);
        EXPECT_EQ(r.pvs[i].score, expected.pvs[i].score);
        EXPECT_EQ(r.pvs[i].pv, expected.pvs[i].pv);
    }
}

// A level's choices come from its random source: the same seed, the same games.
TEST(EngineTest, ASeededLevelChoosesTheSameMoves) {
    const auto choices = [](unsigned seed) {
        Engine engine(16);
        Engine::Settings s;
        s.limitStrength = true;
        s.elo = StrengthLevel::MIN_ELO;
        engine.setSettings(s);
        auto gen = std::make_shared<std::mt19937_64>(seed);
        engine.setRandomSource([gen](std::int64_t n) { return std::int64_t((*gen)() % std::uint64_t(n)); });
        std::vector<std::string> moves;
        int otherLines = 0;
        for (const std::string& fen : Bench::positions()) {
            const Engine::Result r = engine.run(jobFor(fen.c_str(), SearchLimits::none()));
            EXPECT_EQ(int(r.lines.size()),
                      std::min(StrengthLevel::LINES, int(legalMoves(TextIO::readFEN(fen)).size())));
            EXPECT_TRUE(r.best && !r.lines.empty()) << fen;
            if (!r.best || r.lines.empty())
                continue;
            moves.push_back(support::coord(*r.best));
            otherLines += r.best->equals(r.lines[0].move) ? 0 : 1;
        }
        // The lowest level does not always play its first line.
        EXPECT_GT(otherLines, 0);
        return moves;
    };
    EXPECT_EQ(choices(7), choices(7));
}

// A level's search ends by its own budget, the limits of the job aside.
TEST(EngineTest, ALevelSearchesWithinItsBudget) {
    Engine engine(16);
    Engine::Settings s;
    s.limitStrength = true;
    s.elo = 1500;
    engine.setSettings(s);
    const StrengthLevel level(1500);
    const Engine::Result r = engine.run(jobFor(kiwipete, SearchLimits::none()));
    ASSERT_TRUE(r.best);
    EXPECT_LT(r.nodes, 2 * level.maxNodes());
}

namespace {

/** The threads of this process, as the system lists them. */
int processThreads() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        n++;
    return n;
}

Engine::Settings onThreads(int n) {
    Engine::Settings s;
    s.threads = n;
    return s;
}

}  // namespace

// A search runs on as many threads as the setting said at its start: a change made while it
// runs waits for the next search, and no thread outlives its search.
TEST(EngineTest, ThreadsSettingTakesEffectAtTheNextSearch) {
    Engine engine(16);
    const int idle = processThreads();
    std::atomic<int> extra{-1};  // threads beside the idle ones, seen as depth 3 begins
    SearchCallbacks callbacks;
    callbacks.depth = [&extra, idle](int depth) {
        if (depth == 3)
            extra = processThreads() - idle;
    };
    for (int n : {3, 1, 6}) {
        engine.setSettings(onThreads(n));
        EXPECT_TRUE(engine.run(jobFor(kiwipete, SearchLimits::depth(4)), callbacks).best);
        EXPECT_EQ(n - 1, extra) << n;  // run() searches on the caller's thread
    }

    engine.setSettings(onThreads(2));
    engine.start(jobFor(kiwipete, SearchLimits::depth(5)), callbacks, [](const Engine::Result&) {});
    engine.setSettings(onThreads(5));
    ASSERT_TRUE(waitIdle(engine, 60000));
    EXPECT_EQ(2, extra);  // the engine's thread and one helper

    // Idle is reported before the last search's threads have quite gone; on a busy machine one
    // is still there when the next search counts.
    const auto waitForIdleThreads = [idle] {
        for (int i = 0; i < 100 && processThreads() != idle; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return processThreads();
    };
    EXPECT_EQ(idle, waitForIdleThreads());
    EXPECT_TRUE(engine.run(jobFor(kiwipete, SearchLimits::depth(4)), callbacks).best);
    EXPECT_EQ(4, extra);
    EXPECT_EQ(idle, waitForIdleThreads());
}

// Once a parallel search has answered its helpers write nothing more: a one-thread search
// on the emptied table walks the tree a fresh engine walks.
TEST(EngineTest, AOneThreadSearchAfterAParallelOneIsTheDefaultSearch) {
    Engine engine(19);
    engine.setSettings(onThreads(8));
    EXPECT_TRUE(engine.run(jobFor(kiwipete, SearchLimits::depth(7))).best);
    engine.setSettings(onThreads(1));
    engine.table().reset();
    EXPECT_EQ(108463, engine.run(jobFor(kiwipete, SearchLimits::depth(5))).nodes);
}
