// The review's marks and its bookkeeping of a game's positions.
#include <gtest/gtest.h>

#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/game/GameRecord.h"
#include "gui/Json.h"
#include "gui/Review.h"

using gui::classifyMove;
using gui::GameReview;
using gui::MoveQuality;
using gui::SideScore;

namespace {

SideScore cp(int v) {
    return {v, false};
}
SideScore mate(int moves) {
    return {moves, true};
}

chess::GameRecord played(const std::vector<std::string>& sans) {
    chess::GameRecord r;
    for (const std::string& san : sans) {
        const std::optional<chess::Move> m = chess::TextIO::stringToMove(r.pos, san);
        EXPECT_TRUE(m && r.playMove(*m)) << san;
    }
    return r;
}

gui::JsonValue parsed(const std::string& json) {
    std::string error;
    std::optional<gui::JsonValue> v = gui::parseJson(json, error);
    EXPECT_TRUE(v) << error;
    return v ? *v : gui::JsonValue();
}

}  // namespace

// before: the mover's score; after: the opponent's score once the move is made.
TEST(ReviewTest, MovesAreMarkedByTheExpectedScoreTheyLose) {
    struct Case {
        SideScore before, after;
        bool best;
        MoveQuality quality;
    } cases[] = {
        {cp(20), cp(-20), false, MoveQuality::GOOD},          // kept the score
        {cp(0), cp(40), false, MoveQuality::GOOD},            // 40 cp from equal: below an inaccuracy
        {cp(0), cp(60), false, MoveQuality::INACCURACY},      // 60 cp
        {cp(0), cp(120), false, MoveQuality::MISTAKE},        // 120 cp
        {cp(0), cp(250), false, MoveQuality::BLUNDER},        // 250 cp
        {cp(600), cp(-300), false, MoveQuality::INACCURACY},  // 300 cp given back, still winning
        {cp(900), cp(-700), false, MoveQuality::GOOD},        // a won game stays won
        {cp(-800), cp(1500), false, MoveQuality::GOOD},       // a lost game stays lost
        {mate(3), cp(-150), false, MoveQuality::BLUNDER},     // a mate let go for a small edge
        {mate(3), cp(-900), false, MoveQuality::GOOD},        // a mate let go, the game still won
        {cp(0), mate(2), false, MoveQuality::BLUNDER},        // walks into a mate
        {mate(-2), mate(1), false, MoveQuality::GOOD},        // mated either way
        {cp(0), cp(250), true, MoveQuality::GOOD},            // the engine's own move, searched deeper after
        {cp(30), mate(0), false, MoveQuality::GOOD},          // mates on the board
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.quality, classifyMove(c.before, c.after, c.best))
            << c.before.value << (c.before.isMate ? "M" : "") << " -> " << c.after.value << (c.after.isMate ? "M" : "");
}

TEST(ReviewTest, TheReviewWalksThePositionsAndFollowsTheGame) {
    chess::GameRecord game = played({"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7#"});
    GameReview review;
    review.begin(game, 100);
    // The mated end needs no search.
    EXPECT_EQ(1, review.searched());
    for (int i = 0; i < 7; i++) {
        const std::optional<GameReview::Task> task = review.next();
        ASSERT_TRUE(task);
        EXPECT_EQ(i, task->index);
        EXPECT_EQ(std::size_t(i), task->history.size());
        // Nf6 lets the queen mate; g6 keeps the game level.
        chess::Position pos = task->pos;
        if (i == 5)
            review.record(i, {cp(-30), chess::TextIO::stringToMove(pos, "g6")});
        else
            review.record(i, {i == 6 ? mate(1) : cp(20), chess::legalMoves(pos)[0]});
    }
    EXPECT_FALSE(review.next());
    EXPECT_TRUE(review.complete());
    EXPECT_FALSE(review.running);

    const gui::JsonValue j = parsed(review.json());
    ASSERT_EQ(8u, j.get("positions")->array.size());
    EXPECT_EQ(1000, j.get("positions")->array[7].get("w")->asInt());  // White has mated
    EXPECT_EQ(0, j.get("positions")->array[7].get("score")->get("mate")->asInt());
    EXPECT_EQ(1, j.get("positions")->array[6].get("score")->get("mate")->asInt());  // from White's side
    EXPECT_EQ(543, j.get("positions")->array[5].get("w")->asInt());                 // -30 for Black to move: +30
    ASSERT_EQ(1u, j.get("marks")->array.size());
    const gui::JsonValue& mark = j.get("marks")->array[0];
    EXPECT_EQ(6, mark.get("ply")->asInt());
    EXPECT_EQ("blunder", mark.get("quality")->string);
    EXPECT_EQ("g6", mark.get("best")->string);

    // Stepping back keeps the review; more moves stop a running one and keep its results; a
    // game that departs from its moves drops it.
    game.undoMove();
    review.fit(game);
    EXPECT_TRUE(review.complete());
    game.redoMove();
    review.begin(game, 100);
    EXPECT_FALSE(review.running);  // nothing left to search
    chess::GameRecord longer = played({"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6"});
    chess::GameRecord other = played({"d4"});
    GameReview partial;
    partial.begin(longer, 100);
    partial.record(0, {cp(20), std::nullopt});
    longer.playMove(*chess::TextIO::stringToMove(longer.pos, "Qxf7#"));
    partial.fit(longer);
    EXPECT_FALSE(partial.running);
    EXPECT_EQ(1, partial.searched());
    partial.fit(other);
    EXPECT_TRUE(partial.empty());
}
