/*
 * Checks how History counts successes and failures by piece and destination square and turns them
 * into scores from 0 to 49. Each test starts from a new position with four white pieces. The
 * moving piece is read from the board, so both knights share counters. Some tests write the
 * counters directly, to reach large values and the halving without a billion calls.
 */
#include <gtest/gtest.h>

#include "chess/board/TextIO.h"
#include "chess/engine/History.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::mv;

namespace {

int sq(const char* name) {
    return TextIO::getSquare(name);
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        pos.setPiece(sq("g3"), Piece::WKNIGHT);
        pos.setPiece(sq("c3"), Piece::WKNIGHT);
        pos.setPiece(sq("b1"), Piece::WBISHOP);
        pos.setPiece(sq("b7"), Piece::WPAWN);
    }
    Position pos;
    History hist;
};

}  // namespace

TEST_F(HistoryTest, ScoreIsSuccessRatioByPieceAndDestination) {
    EXPECT_EQ(0, hist.getHistScore(pos, mv("g3", "e4")));
    // Three successes in four tries give 49 * 3 / 4 = 36.75, cut to 36.
    for (int i = 0; i < 3; i++)
        hist.addSuccess(pos, mv("g3", "e4"));
    hist.addFail(pos, mv("g3", "e4"));

    EXPECT_EQ(36, hist.getHistScore(pos, mv("g3", "e4")));
    EXPECT_EQ(36, hist.getHistScore(pos, mv("c3", "e4")));
    EXPECT_EQ(0, hist.getHistScore(pos, mv("b1", "e4")));
    EXPECT_EQ(0, hist.getHistScore(pos, mv("g3", "f5")));

    hist.addSuccess(pos, mv("b1", "e4"));
    EXPECT_EQ(49, hist.getHistScore(pos, mv("b1", "e4")));
    hist.addFail(pos, mv("c3", "b5"));
    EXPECT_EQ(0, hist.getHistScore(pos, mv("c3", "b5")));
    EXPECT_EQ(6, hist.numUpdates);
}

TEST_F(HistoryTest, PromotionCountsUnderThePawn) {
    hist.addSuccess(pos, mv("b7", "b8", Piece::WQUEEN));
    EXPECT_EQ(1, hist.countSuccess[Piece::WPAWN][sq("b8")]);
    // The piece promoted to plays no part, so the queen's success also scores the knight
    // promotion.
    EXPECT_EQ(49, hist.getHistScore(pos, mv("b7", "b8", Piece::WKNIGHT)));
}

TEST_F(HistoryTest, RatioOfLargeCountsDoesNotOverflow) {
    // 49 * 300000000 is about 14.7 billion, past the range of a 32-bit int.
    hist.countSuccess[Piece::WKNIGHT][sq("e4")] = 300000000;
    hist.countFail[Piece::WKNIGHT][sq("e4")] = 100000000;
    EXPECT_EQ(36, hist.getHistScore(pos, mv("g3", "e4")));
}

TEST_F(HistoryTest, CountersHalveAtOneBillionUpdates) {
    hist.countSuccess[Piece::WKNIGHT][sq("e4")] = 7;
    hist.countFail[Piece::WBISHOP][sq("h8")] = 1;
    // Two below the limit, the first update leaves the other counters alone. The second reaches
    // the limit and halves with integer division: 7 becomes 3, 1 becomes 0, and the two fails on
    // d5 become 1.
    hist.numUpdates = History::RENORMALIZE_LIMIT - 2;

    hist.addFail(pos, mv("c3", "d5"));
    EXPECT_EQ(History::RENORMALIZE_LIMIT - 1, hist.numUpdates);
    EXPECT_EQ(7, hist.countSuccess[Piece::WKNIGHT][sq("e4")]);

    hist.addFail(pos, mv("c3", "d5"));
    EXPECT_EQ(500000000, hist.numUpdates);
    EXPECT_EQ(3, hist.countSuccess[Piece::WKNIGHT][sq("e4")]);
    EXPECT_EQ(0, hist.countFail[Piece::WBISHOP][sq("h8")]);
    EXPECT_EQ(1, hist.countFail[Piece::WKNIGHT][sq("d5")]);
}

// The batch forms used by the search count exactly as the single calls, across a halving too.
TEST_F(HistoryTest, BatchFailsAndReaderMatchSingleCalls) {
    const MoveList moves = {mv("c3", "d5"), mv("g3", "e4"), mv("c3", "d5"), mv("b7", "b8", Piece::WQUEEN)};
    History single;
    single.numUpdates = hist.numUpdates = History::RENORMALIZE_LIMIT - 2;
    single.countSuccess[Piece::WKNIGHT][sq("d5")] = hist.countSuccess[Piece::WKNIGHT][sq("d5")] = 5;
    // Counting runs from last to first, and the order shows: the b8 fail and one d5 fail come
    // before the halving and drop to 0, while e4 and the other d5 fail come after it and stay 1.
    for (int j = 3; j >= 0; j--)
        single.addFail(pos, moves[j]);
    hist.addFails(pos, moves, 4);
    EXPECT_EQ(hist.numUpdates, single.numUpdates);
    for (const Move& m : moves) {
        EXPECT_EQ(hist.countFail[pos.getPiece(m.from)][m.to], single.countFail[pos.getPiece(m.from)][m.to]);
        EXPECT_EQ(History::Reader(hist).getHistScore(pos, m), single.getHistScore(pos, m));
    }
    EXPECT_EQ(hist.countSuccess[Piece::WKNIGHT][sq("d5")], 2);
}
