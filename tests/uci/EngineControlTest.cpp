/*
 * Checks how a UCI chess engine turns commands and options into search limits, settings, output
 * lines and one bestmove per go. Some tests build an EngineControl of their own and read its
 * getters straight after setOption, setupPosition or computeTimeLimit, without starting a search.
 * The others feed command lines through the fixture's UCIProtocol, wait for the search to end or
 * send a command that ends it, then read the text gathered in the fixture's stream. The order of
 * send, wait and read therefore matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/NumberFormatError.h"
#include "chess/board/Piece.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"
#include "uci/EngineControl.h"
#include "uci/SearchListener.h"
#include "uci/UCIProtocol.h"

using chess::Move;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::TextIO;
using support::lines;
using uci::EngineControl;
using uci::SearchParams;
using uci::UCIProtocol;

namespace {

// Keeps the order of the output, so the size counts the answers given so far. rfind with position
// 0 can match only at the start of a line, which makes it a prefix test.
std::vector<std::string> bestmoveLines(const std::string& text) {
    std::vector<std::string> ret;
    for (const std::string& l : lines(text))
        if (l.rfind("bestmove", 0) == 0)
            ret.push_back(l);
    return ret;
}

/** Waits for a search that ends by its own limits; false on timeout. */
bool waitIdle(EngineControl& engine, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls instead of blocking, so a search that never ends fails the test and doesn't hang it
    // here. Callers read the output as soon as this returns true, so isSearching may turn false
    // only after the bestmove line has been written.
    while (engine.isSearching()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Replays the played moves from the FEN and looks the answer up among the legal moves of the
// position reached. Text that doesn't parse as a move counts as illegal, so a malformed answer
// fails the caller's check.
bool isLegalIn(const std::string& fen, const MoveList& played, const std::string& uciMove) {
    Position pos = TextIO::readFEN(fen);
    chess::UndoInfo ui;
    // One UndoInfo serves every move because nothing is taken back here; each makeMove may
    // overwrite it.
    for (const Move& m : played)
        pos.makeMove(m, ui);
    const auto m = UCIProtocol::stringToMove(uciMove);
    if (!m)
        return false;
    const MoveList legal = chess::MoveGen().legalMoves(pos);
    for (const Move& x : legal)
        if (x.equals(*m))
            return true;
    return false;
}

/** A protocol object driven line by line, its output kept in a string stream. */
class EngineControlTest : public ::testing::Test {
protected:
    // What a command prints, at once or later from the search it starts, lands in out. Tests that
    // don't clear the stream therefore count answers over all their searches.
    void send(const std::string& line) { protocol.handleCommand(line, out); }
    // Needs the protocol to hold an engine by now; each test that uses this has sent a command
    // before.
    EngineControl& engine() { return *protocol.getEngine(); }

    UCIProtocol protocol;
    std::ostringstream out;
};

}  // namespace

TEST_F(EngineControlTest, ComputeTimeLimit) {
    // The rows also fix which limit wins: infinite drops all the others, a movetime replaces the
    // clock and a node count, and depth 0 counts as no depth at all.
    struct Case {
        const char* go;
        bool whiteToMove;
        bool ponderMode;
        // -1 means no limit. A movetime gives the same value for minimum and maximum; a clock
        // gives a range. With 60000 ms and movestogo 1 the minimum is 59000 * 0.85 = 50150, and
        // the maximum is held at 59000 because 2.5 times the minimum would exceed the clock.
        int minTime, maxTime, maxDepth, maxNodes;
    };
    // The margin comes off a movetime and the result stops at 0: "go movetime 3" expects 0, not a
    // negative time.
    const int mt = EngineControl::MOVE_TIME_MARGIN_MS;
    // The clock rows fit this arithmetic: (time + inc * (moves - 1) - 1000) / moves, 85% of that
    // as the minimum, 2.5 times the minimum as the maximum, neither above time - 1000 nor below 0.
    // For 300000 ms and 30 moves: 299000 / 30 = 9966, then 8471 and 21177. With the ponder option
    // off the clock is spread over 45 moves: 6644, then 5647 and 14117. Mate in n becomes depth 2n
    // - 1, so mate 3 gives 5.
    const Case cases[] = {
        {"go movetime 2000", true, true, 2000 - mt, 2000 - mt, -1, -1},
        {"go movetime 3", true, true, 0, 0, -1, -1},
        {"go nodes 50000", true, true, -1, -1, -1, 50000},
        {"go mate 3", true, true, -1, -1, 5, -1},
        {"go depth 4", true, true, -1, -1, 4, -1},
        {"go infinite depth 5 movetime 100", true, true, -1, -1, -1, -1},
        {"go wtime 300000 btime 300000", true, true, 8471, 21177, -1, -1},
        {"go wtime 1 btime 300000", false, true, 8471, 21177, -1, -1},
        {"go wtime 300000", true, false, 5647, 14117, -1, -1},
        {"go wtime 60000 winc 1000 movestogo 1", true, true, 50150, 59000, -1, -1},
        {"go wtime 900 winc 100", true, true, 0, 0, -1, -1},
        {"go", true, true, 0, 0, -1, -1},
        {"go depth 0 wtime 300000", true, true, 8471, 21177, -1, -1},
        // A depth, mate or node search is bounded by a movetime, else by the mover's clock.
        {"go depth 10 wtime 2000 btime 2000", true, true, 28, 70, 10, -1},
        {"go depth 4 wtime 10", true, true, 0, 0, 4, -1},
        {"go depth 4 btime 60000", false, true, 1671, 4177, 4, -1},
        {"go depth 4 btime 60000", true, true, -1, -1, 4, -1},  // not the mover's clock
        {"go movetime 100 depth 12", true, true, 100 - mt, 100 - mt, 12, -1},
        {"go depth 6 movetime 5000 wtime 300000", true, true, 5000 - mt, 5000 - mt, 6, -1},
        {"go mate 3 wtime 300000", true, true, 8471, 21177, 5, -1},
        {"go wtime 1000 btime 1000 nodes 3000000", true, true, 0, 0, -1, 3000000},
        {"go nodes 3000000 movetime 300", true, true, 300 - mt, 300 - mt, -1, -1},  // the movetime rule decides
        {"go movetime 300 wtime 1500", true, true, 300 - mt, 300 - mt, -1, -1},
        // Numbers no formula covers: never a division by zero or an overflow.
        {"go wtime 10000 winc 500 movestogo 0", true, true, 665, 1662, -1, -1},
        {"go wtime 10000 winc 500 movestogo -3", true, true, 665, 1662, -1, -1},
        {"go wtime 2147483647 winc 2147483647 movestogo 2147483647", true, true, 1825361071, 2147482647, -1, -1},
        {"go wtime 100000 winc -2147483648", true, true, 0, 0, -1, -1},
        {"go wtime -2147483648", true, true, 0, 0, -1, -1},
        {"go mate 2000000000", true, true, -1, -1, INT_MAX, -1},
        {"go depth 5 wtime 3000000000", true, true, 60845340, 152113350, 5, -1},
    };
    std::ostringstream out;
    EngineControl engine(out);
    for (const Case& c : cases) {
        // Set on every pass, since all rows share one engine and it keeps the option.
        engine.setOption("ponder", c.ponderMode ? "true" : "false");
        const char* fen =
            c.whiteToMove ? TextIO::startPosFEN : "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
        // The side to move decides which clock counts, so the position must be in place before
        // computeTimeLimit. The row "go wtime 1 btime 300000" has Black to move and gets the
        // limits of 300000 ms.
        engine.setupPosition(TextIO::readFEN(fen), {});
        bool ponder = false;
        engine.computeTimeLimit(UCIProtocol::parseGo(UCIProtocol::tokenize(c.go), ponder));
        EXPECT_EQ(engine.getMinTimeLimit(), c.minTime) << c.go;
        EXPECT_EQ(engine.getMaxTimeLimit(), c.maxTime) << c.go;
        EXPECT_EQ(engine.getMaxDepth(), c.maxDepth) << c.go;
        EXPECT_EQ(engine.getMaxNodes(), c.maxNodes) << c.go;
    }
    // Setting options and working out limits must stay silent, since a GUI reads whatever the
    // engine writes as protocol text.
    EXPECT_EQ(out.str(), "");
}

// Taken off what the clock gives, never off a movetime, which is no clock.
TEST_F(EngineControlTest, MoveOverheadComesOffTheClockLimits) {
    // The overhead comes off after the clock's limits are worked out and capped: 8471 - 100 =
    // 8371, and in the movestogo 1 row the cap of 59000 becomes 58900. Results below 0 become 0:
    // from 28 and 70, an overhead of 20 leaves 8 and 50, one of 100 leaves 0 for both. Rows with
    // no time limit keep their -1, which must not be lowered like a real time.
    struct Case {
        int overhead;
        const char* go;
        int minTime, maxTime;
    };
    const int mt = EngineControl::MOVE_TIME_MARGIN_MS;
    const Case cases[] = {
        {0, "go wtime 300000 btime 300000", 8471, 21177},
        {100, "go wtime 300000 btime 300000", 8371, 21077},
        {100, "go wtime 60000 winc 1000 movestogo 1", 50050, 58900},
        {5000, "go wtime 60000 winc 1000 movestogo 1", 45150, 54000},
        {100, "go wtime 900 winc 100", 0, 0},
        {20, "go depth 10 wtime 2000 btime 2000", 8, 50},
        {100, "go depth 10 wtime 2000 btime 2000", 0, 0},
        {100, "go mate 3 wtime 300000", 8371, 21077},
        {100, "go wtime 1000 btime 1000 nodes 3000000", 0, 0},
        {5000, "go wtime 2147483647 winc 2147483647 movestogo 2147483647", 1825356071, 2147477647},
        {100, "go movetime 2000", 2000 - mt, 2000 - mt},
        {100, "go movetime 100 depth 12", 100 - mt, 100 - mt},
        {100, "go depth 4", -1, -1},
        {100, "go infinite", -1, -1},
    };
    std::ostringstream out;
    EngineControl engine(out);
    EXPECT_EQ(engine.getMoveOverheadMs(), 0);
    engine.setupPosition(TextIO::readFEN(TextIO::startPosFEN), {});
    for (const Case& c : cases) {
        engine.setOption("move overhead", std::to_string(c.overhead));
        ASSERT_EQ(engine.getMoveOverheadMs(), c.overhead);
        bool ponder = false;
        engine.computeTimeLimit(UCIProtocol::parseGo(UCIProtocol::tokenize(c.go), ponder));
        EXPECT_EQ(engine.getMinTimeLimit(), c.minTime) << c.overhead << " " << c.go;
        EXPECT_EQ(engine.getMaxTimeLimit(), c.maxTime) << c.overhead << " " << c.go;
    }

    // Out of range is clamped into it; no number leaves the option as it was.
    struct Value {
        const char* text;
        int overhead;
    };
    // The entries build on each other: 250 is kept through "abc" and the empty string, and the
    // last one expects the same 5000 that the entry before it has set.
    for (const Value& v : {Value{"250", 250}, Value{"abc", 250}, Value{"", 250}, Value{"-3", 0},
                           Value{"99999", EngineControl::MAX_MOVE_OVERHEAD_MS}, Value{"2147483648", 5000}}) {
        engine.setOption("move overhead", v.text);
        EXPECT_EQ(engine.getMoveOverheadMs(), v.overhead) << v.text;
    }
    EXPECT_EQ(out.str(), "");
}

TEST_F(EngineControlTest, SetupPositionRecordsKeysBeforeEachMove) {
    std::ostringstream out;
    EngineControl engine(out);
    Position start = TextIO::readFEN(TextIO::startPosFEN);
    // Squares are numbered rank * 8 + file from a1 = 0: 12 is 1 * 8 + 4, e2, and 28 is 3 * 8 + 4,
    // e4. 52 and 36 are e7 and e5.
    const MoveList moves = {Move(12, 28, Piece::EMPTY), Move(52, 36, Piece::EMPTY)};
    engine.setupPosition(start, moves);
    Position expected = start;
    chess::UndoInfo ui;
    std::vector<std::int64_t> keys;
    for (const Move& m : moves) {
        // The key is taken before the move is made, so the list holds the positions left behind
        // and not the one on the board: two moves give two keys.
        keys.push_back(expected.hashKey);
        expected.makeMove(m, ui);
    }
    EXPECT_EQ(engine.getPosHashList(), keys);
    EXPECT_EQ(keys[0], start.hashKey);
    EXPECT_TRUE(engine.getPos().equals(expected));
    EXPECT_TRUE(engine.getPos().whiteMove);
    EXPECT_EQ(TextIO::toFEN(start), TextIO::startPosFEN);  // the caller's position is a copy

    // A second setup replaces the history instead of adding to it; without moves there is no
    // earlier position to record.
    engine.setupPosition(start, {});
    EXPECT_TRUE(engine.getPosHashList().empty());
}

TEST_F(EngineControlTest, MoveToString) {
    struct Case {
        Move m;
        const char* text;
    };
    // A promotion adds the piece's letter in lower case for either colour, so WKNIGHT gives n and
    // BROOK gives r. Castling is written as the king's own move, e1g1.
    const Case cases[] = {
        {Move(6, 21, Piece::EMPTY), "g1f3"},     {Move(52, 60, Piece::WQUEEN), "e7e8q"},
        {Move(48, 56, Piece::WKNIGHT), "a7a8n"}, {Move(49, 57, Piece::WBISHOP), "b7b8b"},
        {Move(8, 0, Piece::BROOK), "a2a1r"},     {Move(15, 7, Piece::BQUEEN), "h2h1q"},
        {Move(4, 6, Piece::EMPTY), "e1g1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineControl::moveToString(c.m), c.text);
}

TEST_F(EngineControlTest, Options) {
    std::ostringstream out;
    EngineControl engine(out);
    // Other tests rely on these defaults: the book is off, so a go really searches, and the ponder
    // option is on, which sets how the clock is shared out.
    EXPECT_EQ(engine.getTT().size(), 1u << 19);
    EXPECT_FALSE(engine.getOwnBook());
    EXPECT_TRUE(engine.getPonderMode());
    EXPECT_FALSE(engine.getAnalyseMode());

    // One megabyte gives 2^15 slots, the size that tests further down expect after shrinking the
    // table.
    engine.setOption("hash", "1");
    EXPECT_EQ(engine.getTT().size(), 1u << 15);
    EXPECT_EQ(engine.getHashSizeMB(), 1);
    // Text that isn't a whole number within int range changes nothing: 2147483648 is one above
    // INT_MAX and 1.5 has a fraction. The size stays at the 1 set above.
    for (const char* notANumber : {"abc", "", "2147483648", "1.5"})
        engine.setOption("hash", notANumber);
    EXPECT_EQ(engine.getTT().size(), 1u << 15);
    EXPECT_EQ(engine.getHashSizeMB(), 1);
    // Zero and negative sizes are numbers, so they aren't ignored but end at a small table of 1024
    // slots.
    engine.setOption("hash", "0");
    EXPECT_EQ(engine.getTT().size(), 1024u);
    engine.setOption("hash", "-5");
    EXPECT_EQ(engine.getTT().size(), 1024u);

    // The case of the value doesn't matter: TRUE switches the book on.
    engine.setOption("ownbook", "TRUE");
    engine.setOption("ponder", "false");
    engine.setOption("uci_analysemode", "true");
    engine.setOption("uci_engineabout", "whatever");
    engine.setOption("no such option", "true");
    EXPECT_TRUE(engine.getOwnBook());
    EXPECT_FALSE(engine.getPonderMode());
    EXPECT_TRUE(engine.getAnalyseMode());
    // A word other than true, such as yes, isn't ignored like a bad number but switches the option
    // off; the book was on until here.
    engine.setOption("ownbook", "yes");
    EXPECT_FALSE(engine.getOwnBook());
    EXPECT_EQ(out.str(), "");
}

// The engine keeps them for its next search; out-of-range values are clamped, others ignored.
TEST_F(EngineControlTest, MultiPvAndStrengthOptionsSetTheEngine) {
    std::ostringstream out;
    EngineControl engine(out);
    // Asks the engine again at every call, so each check sees the state after the latest
    // setOption.
    const auto settings = [&engine] { return engine.getEngineSettings(); };
    EXPECT_EQ(settings().multiPv, 1);
    EXPECT_FALSE(settings().level());
    struct Case {
        const char* name;
        const char* value;
        int multiPv, elo, skill;
        bool limit;
    };
    // The rows share one engine and build on each other, so their order counts: the 256 from
    // "100000" stays in all later rows, through "many" as well. The clamps shown are 1 and 256 for
    // multipv, 800 and 2000 for uci_elo, and 20 as the highest skill level.
    const Case cases[] = {
        {"multipv", "3", 3, 1500, 20, false},        {"multipv", "0", 1, 1500, 20, false},
        {"multipv", "100000", 256, 1500, 20, false}, {"multipv", "many", 256, 1500, 20, false},
        {"uci_elo", "1234", 256, 1234, 20, false},   {"uci_elo", "10", 256, 800, 20, false},
        {"uci_elo", "99999", 256, 2000, 20, false},  {"skill level", "7", 256, 2000, 7, false},
        {"skill level", "25", 256, 2000, 20, false}, {"uci_limitstrength", "true", 256, 2000, 20, true},
    };
    for (const Case& c : cases) {
        engine.setOption(c.name, c.value);
        EXPECT_EQ(settings().multiPv, c.multiPv) << c.name << " " << c.value;
        EXPECT_EQ(settings().elo, c.elo) << c.name << " " << c.value;
        EXPECT_EQ(settings().skillLevel, c.skill) << c.name << " " << c.value;
        EXPECT_EQ(settings().limitStrength, c.limit) << c.name << " " << c.value;
    }
    EXPECT_EQ(out.str(), "");
}

TEST_F(EngineControlTest, ThreadsOptionSetsTheEngine) {
    std::ostringstream out;
    EngineControl engine(out);
    EXPECT_EQ(engine.getEngineSettings().threads, 1);
    // Run in order on one engine: "many" is ignored and leaves the 256 that "100000" was clamped
    // to, and the "1" after it shows that the setting can come down again.
    const std::pair<const char*, int> cases[] = {{"4", 4},        {"0", 1},      {"-3", 1},
                                                 {"100000", 256}, {"many", 256}, {"1", 1}};
    for (const auto& [value, threads] : cases) {
        engine.setOption("threads", value);
        EXPECT_EQ(engine.getEngineSettings().threads, threads) << value;
    }
    EXPECT_EQ(out.str(), "");
}

// Every depth prints its lines numbered in order; bestmove is the last first line's move.
TEST_F(EngineControlTest, MultiPvPrintsNumberedLinesAndPlaysTheFirst) {
    send("setoption name MultiPV value 3");
    send("position startpos moves e2e4");
    send("go depth 4");
    ASSERT_TRUE(waitIdle(engine()));
    std::vector<std::string> pvLines;
    // With a space on both sides, " pv " can't match inside " multipv ".
    for (const std::string& l : lines(out.str()))
        if (l.find(" pv ") != std::string::npos)
            pvLines.push_back(l);
    // Three lines at each of four depths. The count is exact, so an additional pv line would fail
    // here, and it would also shift the indexes used below.
    ASSERT_EQ(pvLines.size(), 12u);
    for (std::size_t i = 0; i < pvLines.size(); i++) {
        const std::string head = "info depth " + std::to_string(i / 3 + 1) + " seldepth ";
        EXPECT_EQ(pvLines[i].rfind(head, 0), 0u) << pvLines[i];
        EXPECT_NE(pvLines[i].find(" multipv " + std::to_string(i % 3 + 1) + " score "), std::string::npos)
            << pvLines[i];
    }
    const std::string& first = pvLines[9];
    const std::string firstMove = first.substr(first.find(" pv ") + 4, 4);
    const auto best = bestmoveLines(out.str());
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].substr(0, 13), "bestmove " + firstMove);
}

TEST_F(EngineControlTest, InfoLineFormats) {
    std::ostringstream out;
    uci::SearchListener listener(out);
    const MoveList pv = {Move(12, 28, Piece::EMPTY), Move(52, 36, Piece::EMPTY)};
    const MoveList promotions = {Move(48, 56, Piece::WQUEEN), Move(48, 56, Piece::WKNIGHT)};
    // depth, seldepth, score, mate, upper, lower, time, nodes, nps, pv, multipv
    // Past 2^31: a long analysis gets there in minutes.
    const std::int64_t nodes = 6000000000, nps = 2500000000;
    // The rows cover the choices in the format: mate replaces cp, a report with both bounds set
    // prints upperbound, multipv 0 leaves the number out while 2 prints it, and an empty list of
    // moves still ends in the word pv.
    const chess::PvReport reports[] = {
        {7, 12, 35, false, false, true, 1500, 2000000, 1333333, pv, 0},
        {5, 9, 1, true, false, false, 10, 20, 30, promotions, 0},
        {3, 3, -1, true, true, true, 0, 0, 0, {}, 0},
        {2, 4, -40, false, true, false, 5, 6, 7, pv, 0},
        {30, 41, 12, false, false, false, 2400, nodes, nps, pv, 0},
        {9, 15, -3, false, false, false, 700, 900, 1285, pv, 2},
    };
    listener.notifyDepth(7);
    listener.notifyCurrMove(Move(6, 21, Piece::EMPTY), 3);
    for (const chess::PvReport& r : reports)
        listener.notifyPV(r);
    // The output order differs from the argument order: the third value is the time and the fourth
    // is hashfull, which is printed before it, so 890 comes last.
    listener.notifyStats({123, 4567, 890, 0});
    listener.notifyStats({nodes, nps, 2400, 1000});
    const std::vector<std::string> expected = {
        "info depth 7",
        "info currmove g1f3 currmovenumber 3",
        "info depth 7 seldepth 12 score cp 35 lowerbound time 1500 nodes 2000000 nps 1333333 pv e2e4 e7e5",
        "info depth 5 seldepth 9 score mate 1 time 10 nodes 20 nps 30 pv a7a8q a7a8n",
        "info depth 3 seldepth 3 score mate -1 upperbound time 0 nodes 0 nps 0 pv",
        "info depth 2 seldepth 4 score cp -40 upperbound time 5 nodes 6 nps 7 pv e2e4 e7e5",
        "info depth 30 seldepth 41 score cp 12 time 2400 nodes 6000000000 nps 2500000000 pv e2e4 e7e5",
        "info depth 9 seldepth 15 multipv 2 score cp -3 time 700 nodes 900 nps 1285 pv e2e4 e7e5",
        "info nodes 123 nps 4567 hashfull 0 time 890",
        "info nodes 6000000000 nps 2500000000 hashfull 1000 time 2400",
    };
    // Comparing whole lists also catches extra, missing or reordered lines.
    EXPECT_EQ(lines(out.str()), expected);
}

TEST_F(EngineControlTest, GoDepthPrintsOneLegalBestmove) {
    send("position startpos moves e2e4");
    send("go depth 4");
    ASSERT_TRUE(waitIdle(engine()));
    const auto best = bestmoveLines(out.str());
    ASSERT_EQ(best.size(), 1u);
    std::istringstream words(best[0]);
    std::string word, move, ponderWord, ponderMove;
    // A bestmove line may have no ponder part; the last two reads then fail and leave their
    // strings empty, which the next check uses.
    words >> word >> move >> ponderWord >> ponderMove;
    EXPECT_TRUE(isLegalIn(TextIO::startPosFEN, protocol.getMoves(), move)) << best[0];
    if (!ponderWord.empty()) {
        EXPECT_EQ(ponderWord, "ponder");
        // The ponder move is the reply expected to the best move, so it must be legal one move
        // further on.
        MoveList played = protocol.getMoves();
        played.push_back(*UCIProtocol::stringToMove(move));
        EXPECT_TRUE(isLegalIn(TextIO::startPosFEN, played, ponderMove)) << best[0];
    }
    // The depth-limited search reports its iterations and ends with its move.
    EXPECT_NE(out.str().find("info depth 4 seldepth "), std::string::npos);
    EXPECT_EQ(lines(out.str()).back(), best[0]);
}

TEST_F(EngineControlTest, NoLegalMoveAnswersNullMoveWhenTheSearchWouldEnd) {
    const char* positions[] = {
        "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",  // checkmated
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  // stalemate
        "position startpos",                            // searchmoves leave nothing
    };
    for (const char* p : positions) {
        // Neither e2e5 nor a1a1 is legal in the start position, so the restriction leaves no root
        // move. The engine must then give the null move and not fall back to searching all moves.
        const std::string restrict = std::string(p) == "position startpos" ? " searchmoves e2e5 a1a1" : "";
        send(p);
        // Drops what earlier commands printed, so the whole stream can be compared with one
        // expected line.
        out.str("");
        send("go wtime 10000 btime 10000" + restrict);
        ASSERT_TRUE(waitIdle(engine(), 5000)) << p;
        EXPECT_EQ(out.str(), "bestmove 0000\n") << p;

        // Infinite and ponder searches hold even this answer until stop or ponderhit.
        for (const char* go : {"go infinite", "go ponder wtime 10000 btime 10000"}) {
            out.str("");
            send(go + restrict);
            // Gives an answer released too early time to show up; without the pause the empty
            // stream would prove little.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(out.str(), "") << p << " " << go;
            EXPECT_TRUE(engine().isSearching()) << p << " " << go;
            send(std::string(go) == "go infinite" ? "stop" : "ponderhit");
            ASSERT_TRUE(waitIdle(engine(), 5000)) << p << " " << go;
            EXPECT_EQ(out.str(), "bestmove 0000\n") << p << " " << go;
        }
    }
}

TEST_F(EngineControlTest, SearchmovesRestrictTheRoot) {
    send("position startpos");
    send("go depth 2 searchmoves a2a3");
    ASSERT_TRUE(waitIdle(engine()));
    ASSERT_EQ(bestmoveLines(out.str()).size(), 1u);
    EXPECT_EQ(bestmoveLines(out.str())[0].substr(0, 13), "bestmove a2a3");
}

TEST_F(EngineControlTest, ForcedMoveIsAnsweredAtOnce) {
    // Only Kh1-g1 is legal; a long clock must not make the engine think.
    send("position fen 8/8/8/8/8/6k1/5r2/7K w - - 0 1");
    send("go wtime 600000 btime 600000");
    // The clock alone would give a minimum of (600000 - 1000) / 30 * 0.85, about 17 seconds, so
    // the 5 second timeout tells an immediate answer from one that used its time.
    ASSERT_TRUE(waitIdle(engine(), 5000));
    const auto best = bestmoveLines(out.str());
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].substr(0, 13), "bestmove h1g1");
}

TEST_F(EngineControlTest, InfiniteHoldsTheMoveUntilStopAndIsreadyAnswersMeanwhile) {
    // Mate in one is found quickly; the move is still held back until "stop".
    send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    send("go infinite");
    // Must be answered while the search goes on, without ending it. The reply is looked for only
    // after the stop, when the search no longer writes to the stream.
    send("isready");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(engine().isSearching());
    send("stop");
    // There is no waitIdle here: stop has to return with the search over and its bestmove out.
    // Later tests count on this too.
    EXPECT_FALSE(engine().isSearching());
    const auto all = lines(out.str());
    const auto best = bestmoveLines(out.str());
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].substr(0, 13), "bestmove a1a8");
    EXPECT_EQ(all.back(), best[0]);
    EXPECT_NE(std::find(all.begin(), all.end(), "readyok"), all.end());
}

TEST_F(EngineControlTest, StopRightAfterGoStillAnswers) {
    for (int i = 0; i < 5; i++) {
        send("position startpos");
        send("go infinite");
        send("stop");
        // The stream isn't cleared between rounds, so one answer per round adds up to i + 1, and a
        // lost or doubled bestmove shows in the round where it happens.
        EXPECT_EQ(bestmoveLines(out.str()).size(), std::size_t(i + 1));
    }
}

// A stop that arrives before the search thread has begun is kept: the search ends as soon as
// it runs. Lost, the clock's budget of seconds would run out instead.
TEST_F(EngineControlTest, StopBeforeTheSearchHasBegunEndsItAtOnce) {
    send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    // Whether the stop arrives before the search thread has begun is a matter of timing, so many
    // rounds are run to meet that case.
    for (int i = 0; i < 200; i++) {
        out.str("");
        send("go wtime 600000 btime 600000");
        send("stop");
        EXPECT_FALSE(engine().isSearching()) << i;
        const std::vector<std::string> all = lines(out.str());
        ASSERT_FALSE(all.empty()) << i;
        EXPECT_EQ(all.back().rfind("bestmove ", 0), 0u) << all.back();
        EXPECT_EQ(bestmoveLines(out.str()).size(), 1u) << i;
        // The final report: well under a second's nodes were searched.
        const auto stats =
            std::find_if(all.rbegin(), all.rend(), [](const std::string& l) { return l.rfind("info nodes ", 0) == 0; });
        ASSERT_NE(stats, all.rend()) << out.str();
        // substr(11) skips "info nodes " and stoll stops at the first character that isn't a
        // digit, which leaves the node count.
        ASSERT_LT(std::stoll(stats->substr(11)), 1000000) << *stats;
    }
}

// A ponderhit right after go ponder gives the search its time limits: it ends by itself.
TEST_F(EngineControlTest, PonderhitBeforeTheSearchHasBegunIsKept) {
    send("position startpos moves e2e4");
    for (int i = 0; i < 10; i++) {
        // If the ponderhit were lost, the search would hold its move and waitIdle would time out.
        // When it is kept, Black's 2000 ms apply: (2000 - 1000) / 30 = 33, which gives limits of
        // 28 and 70 ms.
        send("go ponder wtime 2000 btime 2000");
        send("ponderhit");
        EXPECT_TRUE(waitIdle(engine(), 10000)) << i;
        EXPECT_EQ(bestmoveLines(out.str()).size(), std::size_t(i + 1));
    }
}

TEST_F(EngineControlTest, CommandsDuringASearchStopItFirst) {
    send("position startpos");
    send("go infinite");
    send("go depth 1");  // stops the first search, whose bestmove is out before the second starts
    ASSERT_TRUE(waitIdle(engine()));
    const auto all = lines(out.str());
    const auto firstBest =
        std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    ASSERT_NE(firstBest, all.end());
    // Starting at firstBest skips the first search's own "info depth 1". Whole lines are compared,
    // so only the bare depth line matches and not a pv line.
    EXPECT_NE(std::find(firstBest, all.end(), "info depth 1"), all.end());  // the second search reports after it
    EXPECT_EQ(bestmoveLines(out.str()).size(), 2u);

    // These commands replace state that a running search uses, such as the position or the hash
    // table, so the search has to be over before they take effect.
    for (const char* cmd :
         {"position startpos moves d2d4", "setoption name Hash value 1", "ucinewgame", "setoption name Clear Hash"}) {
        // The stream still holds earlier answers, so the count before each go is the base: exactly
        // one more may appear, that of the interrupted search.
        const std::size_t before = bestmoveLines(out.str()).size();
        send("go infinite");
        send(cmd);
        EXPECT_FALSE(engine().isSearching()) << cmd;
        EXPECT_EQ(bestmoveLines(out.str()).size(), before + 1) << cmd;
    }
    // The 1 MB size set in the loop survives the two commands after it: ucinewgame and Clear Hash
    // don't bring the default size back.
    EXPECT_EQ(engine().getTT().size(), 1u << 15);
}

// Every kind of limit ends a search on four threads with one legal answer, the limits of
// depth and mate as the main search counts them, the node limit over all threads.
TEST_F(EngineControlTest, EveryLimitEndsASearchOnFourThreads) {
    send("setoption name Threads value 4");
    struct Case {
        // fen and played repeat the position command in the form isLegalIn takes, so both must be
        // changed together.
        const char* position;
        const char* go;
        const char* fen;
        MoveList played;
    };
    const char* const mateInTwo = "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";
    const Case cases[] = {
        {"position startpos", "go depth 7", TextIO::startPosFEN, {}},
        {"position fen 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "go mate 2", mateInTwo, {}},
        {"position startpos", "go nodes 300000", TextIO::startPosFEN, {}},
        {"position startpos", "go depth 5 searchmoves a2a3 h2h4", TextIO::startPosFEN, {}},
        {"position startpos moves e2e4", "go movetime 200", TextIO::startPosFEN, {support::mv("e2", "e4")}},
        {"position startpos moves e2e4",
         "go wtime 3000 btime 3000 winc 100 binc 100",
         TextIO::startPosFEN,
         {support::mv("e2", "e4")}},
    };
    for (const Case& c : cases) {
        send(c.position);
        out.str("");
        send(c.go);
        ASSERT_TRUE(waitIdle(engine(), 60000)) << c.go;
        const std::vector<std::string> all = lines(out.str());
        ASSERT_EQ(bestmoveLines(out.str()).size(), 1u) << c.go;
        ASSERT_EQ(all.back().rfind("bestmove ", 0), 0u) << c.go;
        // The move runs from character 9 to the next space. With no ponder part find returns npos,
        // and npos - 9 is still far longer than the line, so substr takes the rest.
        const std::string move = all.back().substr(9, all.back().find(' ', 9) - 9);
        EXPECT_TRUE(isLegalIn(c.fen, c.played, move)) << c.go << ": " << all.back();
        // The space at the end of the prefixes passed in keeps "info depth 7 " from matching depth
        // 70 and up.
        const auto pvLine = [&all](const std::string& start) {
            return std::any_of(all.begin(), all.end(), [&start](const std::string& l) {
                return l.rfind(start, 0) == 0 && l.find(" pv ") != std::string::npos;
            });
        };
        const std::string go = c.go;
        if (go == "go depth 7") {
            EXPECT_TRUE(pvLine("info depth 7 "));
            EXPECT_FALSE(pvLine("info depth 8 "));
        } else if (go == "go mate 2") {
            // Shallower depths may not have seen the mate yet, so only the last pv line counts.
            const auto last = std::find_if(all.rbegin(), all.rend(),
                                           [](const std::string& l) { return l.find(" pv ") != std::string::npos; });
            ASSERT_NE(last, all.rend());
            EXPECT_NE(last->find(" score mate 2 "), std::string::npos) << *last;
        } else if (go == "go nodes 300000") {
            const auto stats = std::find_if(all.rbegin(), all.rend(),
                                            [](const std::string& l) { return l.rfind("info nodes ", 0) == 0; });
            ASSERT_NE(stats, all.rend());
            const long long nodes = std::stoll(stats->substr(11));
            // The threads may overrun the limit together by less than half. If each of the four
            // counted 300000 nodes for itself, the total would be about 1200000 and fail.
            EXPECT_GE(nodes, 300000);
            EXPECT_LT(nodes, 450000);
        } else if (go.find("searchmoves") != std::string::npos) {
            EXPECT_TRUE(move == "a2a3" || move == "h2h4") << move;
        }
    }

    // A ponder search ends by its clock after the ponderhit, an infinite one at the stop.
    send("go ponder wtime 2000 btime 2000");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send("ponderhit");
    ASSERT_TRUE(waitIdle(engine(), 10000));
    send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send("stop");
    // One answer is left from the last row, since the stream is cleared only before each row's go;
    // the ponder and infinite searches add two.
    EXPECT_EQ(bestmoveLines(out.str()).size(), 3u);
}

// A stop ends a search on many threads, more than the machine has cores, at once: stop
// returns with the answer out. The bound on its time only catches a search that runs on.
TEST_F(EngineControlTest, StopEndsASearchOnManyThreads) {
    send("setoption name Threads value 32");
    send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (int i = 0; i < 5; i++) {
        send("go infinite");
        // Pauses of 0, 40, 80, 120 and 160 ms let the stop arrive at different stages, from
        // threads just being started to a search well under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(40 * i));
        const auto t0 = std::chrono::steady_clock::now();
        send("stop");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_FALSE(engine().isSearching()) << i;
        EXPECT_EQ(bestmoveLines(out.str()).size(), std::size_t(i + 1)) << i;
        EXPECT_EQ(lines(out.str()).back().rfind("bestmove ", 0), 0u) << i;
        EXPECT_LT(ms, 5000) << i;
    }
}

TEST_F(EngineControlTest, QuitPrintsBestmoveBeforeReturning) {
    send("position startpos");
    send("go infinite");
    // quit has to wait for the search as stop does, so the checks follow without a waitIdle.
    send("quit");
    EXPECT_TRUE(protocol.isQuit());
    EXPECT_FALSE(engine().isSearching());
    EXPECT_EQ(bestmoveLines(out.str()).size(), 1u);
}

TEST_F(EngineControlTest, PonderHoldsUntilPonderhitOrStop) {
    send("position startpos moves e2e4");
    send("go ponder wtime 2000 btime 2000");
    // Black's 2000 ms would allow at most 70 ms, so a search still running after 200 ms shows that
    // the clock isn't applied while pondering.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(engine().isSearching());
    EXPECT_TRUE(engine().isPonder());
    send("ponderhit");
    EXPECT_FALSE(engine().isPonder());
    ASSERT_TRUE(waitIdle(engine(), 10000));  // the clock's limits now apply
    EXPECT_EQ(bestmoveLines(out.str()).size(), 1u);

    send("go ponder wtime 2000 btime 2000");
    // A stop releases a pondering search as well, with no ponderhit before it.
    send("stop");
    EXPECT_EQ(bestmoveLines(out.str()).size(), 2u);
}

TEST_F(EngineControlTest, EndOfInputStopsARunningSearch) {
    // The input has no quit: reaching its end must itself stop the infinite search and bring its
    // answer out.
    std::istringstream in("position startpos\ngo infinite\n");
    protocol.mainLoop(in, out, false);
    EXPECT_FALSE(protocol.getEngine()->isSearching());
    EXPECT_EQ(bestmoveLines(out.str()).size(), 1u);
}

TEST_F(EngineControlTest, ResendingTheHashSizeEmptiesTheTableInPlace) {
    send("setoption name Hash value 1");
    send("position startpos");
    send("go depth 3");
    ASSERT_TRUE(waitIdle(engine()));
    const chess::TranspositionTable& tt = engine().getTT();
    // The address is kept to tell a table emptied in place from one newly allocated.
    const void* storage = tt.storage();
    std::size_t used = 0;
    for (std::size_t i = 0; i < tt.size(); i++)
        used += tt.slot(int(i)).key != 0;
    // If the search had stored nothing, the check for empty slots below would pass without any
    // clearing.
    ASSERT_GT(used, 0u);

    // The same size: no second table beside the first, and the result is a new, empty one.
    send("setoption name Hash value 1");
    EXPECT_EQ(engine().getTT().storage(), storage);
    ASSERT_EQ(engine().getTT().size(), 1u << 15);
    // A default-built entry is the model of an empty slot. Every slot is compared field by field,
    // so leftovers show even where the key is zero.
    const chess::TranspositionTable::TTEntry fresh;
    for (std::size_t i = 0; i < engine().getTT().size(); i++) {
        const chess::TranspositionTable::TTEntry e = engine().getTT().slot(int(i));
        ASSERT_TRUE(e.key == fresh.key && e.move == fresh.move && e.score == fresh.score && e.depth == fresh.depth &&
                    e.generation == fresh.generation && e.type == fresh.type && e.hashSlot == fresh.hashSlot)
            << "slot " << i;
    }
    EXPECT_EQ(engine().getTT().getGeneration(), 0);

    // For a different size the test doesn't ask for the same storage, only for the new size: 2 MB
    // give 2^16 slots, twice those of 1 MB.
    send("setoption name Hash value 2");
    EXPECT_EQ(engine().getTT().size(), 1u << 16);
    EXPECT_EQ(engine().getHashSizeMB(), 2);
}

TEST_F(EngineControlTest, ClearHashEmptiesTheTable) {
    // Counts by entry type and fetches the table anew on each call, so one lambda serves before
    // and after a clear.
    const auto usedSlots = [this] {
        const chess::TranspositionTable& tt = engine().getTT();
        std::size_t used = 0;
        for (std::size_t i = 0; i < tt.size(); i++)
            used += tt.slot(int(i)).type != chess::TranspositionTable::T_EMPTY;
        return used;
    };
    send("setoption name Hash value 1");
    send("position startpos");
    send("go depth 4");
    ASSERT_TRUE(waitIdle(engine()));
    ASSERT_GT(usedSlots(), 0u);
    send("setoption name Clear Hash");
    EXPECT_EQ(usedSlots(), 0u);
    EXPECT_EQ(engine().getTT().size(), 1u << 15);

    // During a search: the search ends first, its answer goes out, then the table is emptied.
    send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send("setoption name Clear Hash");
    EXPECT_FALSE(engine().isSearching());
    // Two answers in the uncleared stream: one from go depth 4, one from the infinite search that
    // Clear Hash ended.
    EXPECT_EQ(bestmoveLines(out.str()).size(), 2u);
    // Had the table been emptied while the search still ran, the search could have filled slots
    // again afterwards.
    EXPECT_EQ(usedSlots(), 0u);
}

TEST_F(EngineControlTest, BookIsBuiltWhenOwnBookIsSwitchedOn) {
    // Answering isready must not build the book.
    send("isready");
    EXPECT_FALSE(engine().hasBook());
    send("setoption name OwnBook value false");
    EXPECT_FALSE(engine().hasBook());
    send("setoption name OwnBook value true");
    EXPECT_TRUE(engine().hasBook());  // before any go, so no search waits for it
}

TEST_F(EngineControlTest, OwnBookPlaysWithoutSearching) {
    send("setoption name OwnBook value true");
    send("position startpos");
    send("go wtime 60000 btime 60000");
    ASSERT_TRUE(waitIdle(engine()));
    const auto best = bestmoveLines(out.str());
    ASSERT_EQ(best.size(), 1u);
    // The test leaves open which book move is played and asks only for a legal one; the 4
    // characters after "bestmove " are its two squares.
    EXPECT_TRUE(isLegalIn(TextIO::startPosFEN, {}, best[0].substr(9, 4))) << best[0];
    EXPECT_EQ(out.str().find("info depth"), std::string::npos);

    out.str("");
    send("setoption name UCI_AnalyseMode value true");
    // The book is still on and the start position still set. Only the analysis option has changed,
    // so the depth lines that now appear are due to it.
    send("go depth 2");
    ASSERT_TRUE(waitIdle(engine()));
    EXPECT_NE(out.str().find("info depth"), std::string::npos);  // analysis ignores the book
}
