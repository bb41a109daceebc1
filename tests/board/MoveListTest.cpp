#include <gtest/gtest.h>

#include <algorithm>

#include "chess/board/Move.h"
#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"

using namespace chess;

TEST(MoveListTest, BehavesAsAnOrderedListOfValues) {
    MoveList list;
    for (int i = 0; i < 100; i++)  // grows past any first allocation
        list.emplace_back(i % 64, (i + 1) % 64, Piece::EMPTY, i);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[99].score, 99);

    list.push_back(list[0]);  // an element of the list itself, while it grows
    EXPECT_EQ(list.back().score, 0);
    EXPECT_TRUE(list.back().equals(list.front()));

    MoveList copy = list;
    copy[0].score = -1;
    EXPECT_EQ(list[0].score, 0);  // copies share no moves

    list.erase(std::remove_if(list.begin(), list.end(), [](const Move& m) { return m.score % 2 == 1; }), list.end());
    ASSERT_EQ(list.size(), 51u);
    EXPECT_EQ(list[1].score, 2);

    list.resize(3);
    list.resize(5);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4].score, 0);
    EXPECT_EQ(list[4].from, 0);

    const MoveList moved = std::move(copy);
    EXPECT_EQ(moved.size(), 101u);
    EXPECT_TRUE(copy.empty());
}

TEST(MoveListTest, EqualityIgnoresScores) {
    const MoveList a{Move(12, 28, Piece::EMPTY, 5), Move(6, 21, Piece::EMPTY)};
    const MoveList b{Move(12, 28, Piece::EMPTY), Move(6, 21, Piece::EMPTY, 9)};
    const MoveList c{Move(12, 28, Piece::EMPTY)};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

// Two moves are equal when origin, destination and promotion agree, however each was made.
TEST(MoveListTest, MoveEqualityComparesFromToAndPromotion) {
    const Move base(12, 28, Piece::WQUEEN, 7);
    struct Case {
        Move other;
        bool equal;
    };
    const Case cases[] = {
        {Move(12, 28, Piece::WQUEEN), true},     {Move(12, 28, Piece::WQUEEN, -9), true},
        {Move(13, 28, Piece::WQUEEN, 7), false}, {Move(12, 29, Piece::WQUEEN, 7), false},
        {Move(12, 28, Piece::EMPTY, 7), false},  {Move(12, 28, Piece::BQUEEN, 7), false},
        {Move(28, 12, Piece::WQUEEN, 7), false}, {Move(63, 63, Piece::BBISHOP), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.equals(c.other), c.equal) << +c.other.from << " " << +c.other.to << " " << +c.other.promoteTo;
        EXPECT_EQ(c.other == base, c.equal);
    }
    Move bySetting;
    bySetting.from = 12;
    bySetting.to = 28;
    bySetting.promoteTo = Piece::WQUEEN;
    EXPECT_TRUE(bySetting.equals(base));
    static_assert(Move(1, 2, 3).equals(Move(1, 2, 3, 9)) && !Move(1, 2, 3).equals(Move(1, 2, 4)));

    // The generator writes its moves whole; they compare like constructed ones.
    MoveGen gen;
    const MoveList& moves = gen.pseudoLegalMoves(TextIO::readFEN(TextIO::startPosFEN));
    EXPECT_TRUE(moves[11].equals(Move(12, 28, Piece::EMPTY, 3)));
    EXPECT_FALSE(moves[10].equals(Move(12, 28, Piece::EMPTY)));
}

// Boards crowded with queens, the densest a list can get, stay within the room generation reserves.
TEST(MoveListTest, CrowdedBoardsFitTheGeneratedRoom) {
    // The black king hides behind its knights; every other square holds a queen or nothing.
    const char* fens[] = {
        "kn6/nn6/8/3QQQ2/3QQQ2/3QQQ2/8/7K w - - 0 1",
        "kn1Q1Q1Q/nn6/Q1Q1Q1Q1/1Q1Q1Q1Q/Q1Q1Q1Q1/1Q1Q1Q1Q/Q1Q1Q1Q1/1Q1Q1Q1K w - - 0 1",
        "kn1Q1Q1Q/nnP1P1P1/Q1Q1Q1Q1/8/Q1Q1Q1Q1/8/Q1Q1Q1Q1/1Q1Q1Q1K w - - 0 1",
    };
    MoveGen gen;
    for (const char* fen : fens) {
        Position pos = TextIO::readFEN(fen);
        MoveList& moves = gen.pseudoLegalMoves(pos);
        EXPECT_GT(moves.size(), 60u) << fen;
        EXPECT_LE(moves.size(), std::size_t(MoveGen::maxMoves)) << fen;
        for (const Move& m : moves)
            EXPECT_TRUE(m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64 && m.from != m.to) << fen;
        gen.returnMoveList(moves);
    }
}
