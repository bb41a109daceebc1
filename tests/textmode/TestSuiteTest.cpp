/*
 * Checks how a suite line becomes a position with its best moves, and how a played move is scored
 * against them. Blank and # lines give no entry, the malformed lines throw, and one well-formed
 * line supplies the position for the scoring.
 */
#include <gtest/gtest.h>

#include <optional>

#include "chess/board/ChessParseError.h"
#include "chess/board/TextIO.h"
#include "chess/textmode/TestSuite.h"

using namespace chess;

TEST(TestSuiteTest, ReadsLinesAndScoresAnswers) {
    EXPECT_FALSE(TestSuite::readLine(""));
    EXPECT_FALSE(TestSuite::readLine("# 6k1/8/8/8/8/8/8/6K1 w - - bm Kf1;"));
    // In order: no " bm ", no ";" after the moves, no white king, and a position in which Black is
    // already mated.
    const char* broken[] = {"6k1/5ppp/8/8/8/8/8/3R2K1 w - - Rd8#;", "6k1/5ppp/8/8/8/8/8/3R2K1 w - - bm Rd8#",
                            "6k1/8/8/8/8/8/8/8 w - - bm Kf1;", "7k/6Q1/6K1/8/8/8/8/8 b - - bm Kxg7;"};
    for (const char* line : broken)
        EXPECT_THROW(TestSuite::readLine(line), ChessParseError) << line;

    std::optional<TestSuite::Entry> e = TestSuite::readLine("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd7 Rd8#; id x");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bestMoves, "Rd7 Rd8#");
    const Move rd8 = *TextIO::stringToMove(e->pos, "Rd8");
    const Move rd7 = *TextIO::stringToMove(e->pos, "Rd7");
    const Move kf1 = *TextIO::stringToMove(e->pos, "Kf1");
    // The list says "Rd8#" while the move was read from "Rd8"; the mate sign must not matter.
    EXPECT_TRUE(TestSuite::isCorrect(e->pos, e->bestMoves, rd8));
    EXPECT_FALSE(TestSuite::isCorrect(e->pos, e->bestMoves, kf1));
    // An illegal best move fails the line unless an earlier one matched.
    EXPECT_TRUE(TestSuite::isCorrect(e->pos, "Rd7 Qh5", rd7));
    EXPECT_THROW(TestSuite::isCorrect(e->pos, "Rd7 Qh5", rd8), ChessParseError);
}
