/*
 * Checks the two killer moves kept for each ply and the scores they give. The newest killer at a
 * ply scores 4 and the older one 3; the same moves score 2 and 1 when asked for two plies deeper.
 * A score of 0 means no match, and asking for a ply past the end does not grow the table.
 */
#include <gtest/gtest.h>

#include "chess/board/TextIO.h"
#include "chess/engine/KillerTable.h"

using namespace chess;

namespace {

Move mv(const char* from, const char* to, int score = 0) {
    return Move(TextIO::getSquare(from), TextIO::getSquare(to), Piece::EMPTY, score);
}

const Move a = mv("g1", "f3");
const Move b = mv("b1", "c3");
const Move c = mv("e2", "e4");

}  // namespace

TEST(KillerTableTest, EmptyTableScoresNothing) {
    KillerTable kt;
    for (int ply : {0, 1, 2, 5, 100})
        EXPECT_EQ(0, kt.getKillerScore(ply, a)) << ply;
    EXPECT_EQ(0, kt.numPlies());
}

TEST(KillerTableTest, ScoresAtPlyAndTwoPliesUp) {
    KillerTable kt;
    kt.addKiller(5, a);
    kt.addKiller(5, b);
    struct Case {
        int ply;
        Move m;
        int score;
    };
    // The last case carries score 99 and still matches b, so a move's own score plays no part in
    // the match.
    const Case cases[] = {
        {5, b, 4},
        {7, b, 2},
        {5, a, 3},
        {7, a, 1},
        {5, c, 0},
        {7, c, 0},
        {6, a, 0},
        {4, b, 0},
        {3, a, 0},
        {8, b, 0},
        {5, mv("b1", "c3", 99), 4},
    };
    for (const Case& t : cases)
        EXPECT_EQ(t.score, kt.getKillerScore(t.ply, t.m)) << t.ply << " " << +t.m.from;
}

TEST(KillerTableTest, TwoKillersNeverHoldTheSameMove) {
    KillerTable kt;
    kt.addKiller(5, a);
    kt.addKiller(5, a);
    EXPECT_EQ(4, kt.getKillerScore(5, a));
    EXPECT_EQ(0, kt.getKillerScore(5, b));

    kt.addKiller(5, b);
    // Adding the older killer again swaps the two, so c then pushes out b and not a.
    kt.addKiller(5, a);
    EXPECT_EQ(4, kt.getKillerScore(5, a));
    EXPECT_EQ(3, kt.getKillerScore(5, b));

    kt.addKiller(5, c);
    EXPECT_EQ(4, kt.getKillerScore(5, c));
    EXPECT_EQ(3, kt.getKillerScore(5, a));
    EXPECT_EQ(0, kt.getKillerScore(5, b));
}

TEST(KillerTableTest, DeepPlyCreatesEmptyEntriesBelowIt) {
    KillerTable kt;
    kt.addKiller(7, a);
    EXPECT_EQ(8, kt.numPlies());
    for (int ply = 0; ply < 7; ply++) {
        EXPECT_EQ(0, kt.getKillerScore(ply, a)) << ply;
        EXPECT_EQ(0, kt.getKillerScore(ply, b)) << ply;
    }
    // Ply 9 lies past the eight entries but still finds a, two plies up at 7.
    EXPECT_EQ(2, kt.getKillerScore(9, a));
    kt.addKiller(3, b);
    EXPECT_EQ(8, kt.numPlies());
}

TEST(KillerTableTest, LowPliesSkipTheLookupTwoPliesUp) {
    KillerTable kt;
    kt.addKiller(0, a);
    kt.addKiller(1, b);
    EXPECT_EQ(4, kt.getKillerScore(0, a));
    // Two plies up from 1 would be ply -1, so only the killers of ply 1 itself count here.
    EXPECT_EQ(0, kt.getKillerScore(1, a));
    EXPECT_EQ(2, kt.getKillerScore(2, a));
    EXPECT_EQ(2, kt.getKillerScore(3, b));
}
