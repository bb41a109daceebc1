/*
 * Drives the computer player in process and checks the command strings it returns: a plain move, a
 * draw claim with or without a move, or "swap" when it is mated. A helper replays move texts into
 * the list of earlier positions that a repetition claim is judged by. QuietComputer fixes book,
 * time and depth so that searches stay short. Other tests give the player a string stream to read
 * its printout, or take a decision through a callback on another thread.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/game/ComputerPlayer.h"

using namespace chess;

namespace {

/** Positions reached by the moves from fen, oldest first, and the final one. */
std::vector<Position> line(const std::string& fen, const std::vector<std::string>& moves, Position& last) {
    std::vector<Position> ret;
    Position p = TextIO::readFEN(fen);
    for (const std::string& ms : moves) {
        // Stored before the move is made, so the final position is not in the list: eight moves
        // give eight earlier positions, and the ninth goes to last.
        ret.push_back(p);
        const std::optional<Move> m = TextIO::stringToMove(p, ms);
        EXPECT_TRUE(m) << ms;
        UndoInfo ui;
        p.makeMove(*m, ui);
    }
    last = p;
    return ret;
}

struct QuietComputer : ComputerPlayer {
    QuietComputer() {
        verbose = false;
        bookEnabled = false;
        timeLimit(200, 200);
        maxDepth = 6;
    }
};

}  // namespace

TEST(ComputerPlayerTest, ClaimsADrawOnlyWhenNotBetter) {
    QuietComputer cp;
    // Four plies bring both pieces home, so the start position stands again after plies 4 and 8,
    // its second and third occurrence. The FEN grants no castling right, which a rook move would
    // take away and so make the positions differ.
    const std::vector<std::string> shuffle = {"Nc3", "Rh7", "Nb1", "Rh8", "Nc3", "Rh7", "Nb1", "Rh8"};
    Position now;
    // White has a knight against a rook: a third occurrence is claimed.
    std::vector<Position> hist = line("4k2r/8/8/8/8/8/8/1N2K3 w - - 0 1", shuffle, now);
    EXPECT_EQ(cp.getCommand(now, false, hist), "draw rep");
    // The same shuffle with the colours of the material swapped: White plays on.
    hist = line("4k1n1/8/8/8/8/8/8/R3K3 w - - 0 1", {"Ra2", "Nh6", "Ra1", "Ng8", "Ra2", "Nh6", "Ra1", "Ng8"}, now);
    const std::string answer = cp.getCommand(now, false, hist);
    EXPECT_FALSE(answer.starts_with("draw")) << answer;
    EXPECT_TRUE(TextIO::stringToMove(now, answer)) << answer;
}

TEST(ComputerPlayerTest, ClaimsTheFiftyMoveRuleWithItsMove) {
    QuietComputer cp;
    // The halfmove clock stands at 99, so one more quiet move completes the 100 half-moves; that
    // is why the claim has to name a move.
    Position pos = TextIO::readFEN("4k2r/8/8/8/8/8/8/1N2K3 w - - 99 80");
    const std::string answer = cp.getCommand(pos, false, {});
    ASSERT_TRUE(answer.starts_with("draw 50 ")) << answer;
    // The move text follows the eight characters of "draw 50 ".
    const std::optional<Move> m = TextIO::stringToMove(pos, answer.substr(8));
    ASSERT_TRUE(m) << answer;
    // A capture would set the clock back to 0 and the claim would not hold.
    EXPECT_FALSE(TextIO::isCapture(pos, *m));
}

TEST(ComputerPlayerTest, BookAndSearchTextGoToItsOwnStream) {
    std::ostringstream out;
    ComputerPlayer cp(out, false);
    cp.timeLimit(50, 50);
    cp.maxDepth = 3;
    Position start = TextIO::readFEN(TextIO::startPosFEN);
    // Capturing starts before the book move and is read after the search, so it covers both kinds
    // of text.
    testing::internal::CaptureStdout();
    const std::string bookMove = cp.getCommand(start, false, {});
    cp.bookEnabled = false;
    const std::string searched = cp.getCommand(start, false, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(out.str().starts_with("Book moves: e4(91) ")) << out.str();
    EXPECT_NE(out.str().find("\nTime: "), std::string::npos) << out.str();
    EXPECT_TRUE(TextIO::stringToMove(start, bookMove) && TextIO::stringToMove(start, searched));
}

// With several lines asked for, the printout ends with them: scores from White's side, a mate as
// "#" and its moves, negative when Black mates.
TEST(ComputerPlayerTest, PrintsItsLinesAfterTheSearch) {
    struct Case {
        const char* fen;
        const char* firstLine;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "Line 1: #1 Rd8#"},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "Line 1: #-1 Rd1#"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        ComputerPlayer cp(out, false);
        cp.bookEnabled = false;
        cp.timeLimit(100, 100);
        cp.maxDepth = 4;
        Engine::Settings s;
        s.multiPv = 2;
        cp.setEngineSettings(s);
        cp.getCommand(TextIO::readFEN(c.fen), false, {});
        const std::string text = out.str();
        const std::size_t first = text.find(std::string("\n") + c.firstLine + "\n");
        EXPECT_NE(first, std::string::npos) << text;
        // The search starts just behind the newline that was matched in front of the first line.
        // If that line was not found, first + 1 wraps from npos to 0 and the whole text is tried
        // instead of substr throwing.
        EXPECT_TRUE(
            std::regex_search(text.substr(first + 1), std::regex("^[^\n]*\nLine 2: -?\\d+\\.\\d\\d \\S+[^\n]*\n$")))
            << text;
    }
}

TEST(ComputerPlayerTest, MatedSideAnswersSwapAndSearchPositionFindsTheMate) {
    QuietComputer cp;
    EXPECT_EQ(cp.getCommand(TextIO::readFEN("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"), false, {}), "swap");
    Position pos = TextIO::readFEN("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    const Move m = cp.searchPosition(pos, 100);
    EXPECT_EQ(TextIO::moveToString(pos, m, false), "Rd8#");
    EXPECT_GT(m.score, 16000);
}

TEST(ComputerPlayerTest, AStartedDecisionComesFromTheEnginesThreadAndStopsAtOnce) {
    QuietComputer cp;
    cp.timeLimit(60000, 60000);
    cp.maxDepth = 100;
    Position pos = TextIO::readFEN("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    std::promise<std::pair<ComputerPlayer::Decision, std::thread::id>> answer;
    cp.startDecision(pos, {}, [&answer](const ComputerPlayer::Decision& d) {
        answer.set_value({d, std::this_thread::get_id()});
    });
    cp.stopSearch();  // returns once the decision is in
    std::future<std::pair<ComputerPlayer::Decision, std::thread::id>> got = answer.get_future();
    // A wait of zero seconds only asks: the callback must have delivered the decision by the time
    // stopSearch returned.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const auto [decision, thread] = got.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(decision.move);
    EXPECT_TRUE(isLegal(pos, *decision.move));
}
