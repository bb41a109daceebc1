// The record's typed calls; the text forms of the same rules are tested with the text mode.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "chess/game/GameRecord.h"

using namespace chess;
using GS = GameRecord::GameState;

namespace {

Move uci(const char* text) {
    const std::optional<Move> m = UciMove::fromString(text);
    EXPECT_TRUE(m) << text;
    return m.value_or(Move());
}

struct GameRecordTest : ::testing::Test {
    GameRecord record;

    void play(std::initializer_list<const char*> moves) {
        for (const char* m : moves)
            ASSERT_TRUE(record.playMove(uci(m))) << m;
    }
    std::string fen() const { return TextIO::toFEN(record.pos); }
};

}  // namespace

TEST_F(GameRecordTest, RefusedCallsLeaveTheRecordAsItWas) {
    play({"e2e4"});
    const std::string before = fen();
    const Move illegal = uci("e7e4");
    EXPECT_FALSE(record.playMove(illegal));
    EXPECT_FALSE(record.offerDraw(illegal));
    EXPECT_FALSE(record.claimDraw({DrawRule::REPETITION, illegal}));
    EXPECT_FALSE(record.claimDraw({DrawRule::FIFTY, illegal}));
    EXPECT_FALSE(record.acceptDraw());  // no offer came with e4
    EXPECT_EQ(fen(), before);
    EXPECT_EQ(record.currentMove, 1);
    EXPECT_FALSE(record.pendingDrawOffer);
    EXPECT_EQ(record.getGameState(), GS::ALIVE);

    // Once the game is over nothing more is recorded, not even a move that would be legal.
    record.resign();
    EXPECT_FALSE(record.playMove(uci("e7e5")));
    EXPECT_FALSE(record.offerDraw(uci("e7e5")));
    EXPECT_FALSE(record.claimDraw({DrawRule::FIFTY, std::nullopt}));
    EXPECT_EQ(record.currentMove, 1);
    EXPECT_EQ(record.getGameState(), GS::RESIGN_BLACK);
}

TEST_F(GameRecordTest, AClaimThatDoesNotHoldIsAnOfferWithItsMove) {
    play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
    const DrawClaim withMove{DrawRule::REPETITION, uci("f6g8")};
    const DrawClaim withoutMove{DrawRule::REPETITION, std::nullopt};
    EXPECT_TRUE(record.claimHolds(withMove));
    EXPECT_FALSE(record.claimHolds(withoutMove));
    EXPECT_FALSE(record.claimHolds({DrawRule::FIFTY, uci("f6g8")}));

    // The fifty-move claim with ...Ng8 does not hold: Ng8 is played with an offer.
    ASSERT_TRUE(record.claimDraw({DrawRule::FIFTY, uci("f6g8")}));
    EXPECT_EQ(record.getGameState(), GS::ALIVE);
    EXPECT_EQ(record.currentMove, 8);
    EXPECT_TRUE(record.haveDrawOffer());
    ASSERT_TRUE(record.acceptDraw());
    EXPECT_EQ(record.getGameState(), GS::DRAW_AGREE);

    // Taken back, the repetition claim with the same move holds and the move is not played.
    ASSERT_TRUE(record.undoMove());
    ASSERT_TRUE(record.claimDraw(withMove));
    EXPECT_EQ(record.getGameState(), GS::DRAW_REP);
    EXPECT_EQ(record.currentMove, 7);
}
