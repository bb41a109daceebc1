#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "chess/engine/StrengthLevel.h"
#include "tests/support/TestSupport.h"

using chess::RootMove;
using chess::SearchLimits;
using chess::StrengthLevel;

namespace {

std::vector<RootMove> linesScoring(const std::vector<int>& scores) {
    std::vector<RootMove> lines;
    for (int s : scores)
        lines.emplace_back(support::mv("e2", "e4", chess::Piece::EMPTY, s));
    return lines;
}

/** A source that always draws the same fraction of its range, from 0 up to almost 1. */
chess::RandomSource drawing(double fraction) {
    return [fraction](std::int64_t n) { return std::min(n - 1, std::int64_t(double(n) * fraction)); };
}

}  // namespace

TEST(StrengthLevelTest, SettingsChooseTheLevel) {
    struct Case {
        bool limitStrength;
        int elo;
        int skill;
        std::optional<int> levelElo;
    };
    const int max = StrengthLevel::MAX_ELO;
    const Case cases[] = {
        {false, 1200, 20, std::nullopt},  // the defaults: full strength
        {true, 1200, 20, 1200},           // UCI_Elo
        {true, 1200, 3, 1200},            // UCI_Elo wins over the skill level
        {true, max, 20, std::nullopt},    // the top of the range is the full engine
        {true, 100, 20, StrengthLevel::MIN_ELO},
        {false, 1200, 0, StrengthLevel::MIN_ELO},
        {false, 1200, 10, 1400},  // the mapping the README's table gives
        {false, 1200, 19, 1940},
        {false, 1200, -4, StrengthLevel::MIN_ELO},
    };
    for (const Case& c : cases) {
        const std::optional<StrengthLevel> level = StrengthLevel::of(c.limitStrength, c.elo, c.skill);
        ASSERT_EQ(level.has_value(), c.levelElo.has_value()) << c.elo << " " << c.skill;
        if (level) {
            EXPECT_EQ(level->elo(), *c.levelElo) << c.elo << " " << c.skill;
        }
    }
}

// Higher levels search more and spread less, up to the full engine.
TEST(StrengthLevelTest, HigherLevelsSeeMoreAndSpreadLess) {
    const StrengthLevel lowest(StrengthLevel::MIN_ELO);
    EXPECT_GE(lowest.maxDepth(), 1);
    for (int elo = StrengthLevel::MIN_ELO; elo + 50 < StrengthLevel::MAX_ELO; elo += 50) {
        const StrengthLevel a(elo), b(elo + 50);
        EXPECT_LT(a.maxNodes(), b.maxNodes()) << elo;
        EXPECT_GE(a.spread(), b.spread()) << elo;
        if (b.maxDepth() != SearchLimits::NONE) {
            EXPECT_LE(a.maxDepth(), b.maxDepth()) << elo;
        }
    }
}

TEST(StrengthLevelTest, LimitsTightenToTheBudget) {
    const StrengthLevel level(StrengthLevel::MIN_ELO);
    const SearchLimits none = level.limit(SearchLimits::none());
    EXPECT_EQ(none.maxNodes, level.maxNodes());
    EXPECT_EQ(none.maxDepth, level.maxDepth());
    EXPECT_EQ(level.limit(SearchLimits::depth(1)).maxDepth, 1);
    SearchLimits clock = SearchLimits::time(50, 120);
    clock.maxNodes = 10;
    const SearchLimits both = level.limit(clock);
    EXPECT_EQ(both.maxNodes, 10);
    EXPECT_EQ(both.minTimeMs, 50);
    EXPECT_EQ(both.maxTimeMs, 120);
}

// The draw picks a line by weight: the best the most often, close ones often, and none three
// spreads or more below the best.
TEST(StrengthLevelTest, ChoiceFollowsTheDrawAndStaysNearTheBest) {
    const StrengthLevel level(StrengthLevel::MIN_ELO);
    const int sp = level.spread();
    const std::vector<RootMove> lines = linesScoring({50, 50 - sp / 2, 50 - 2 * sp, 50 - 3 * sp - 1});
    EXPECT_EQ(level.choose(lines, drawing(0.0)), 0u);
    EXPECT_EQ(level.choose(lines, drawing(0.35)), 0u);
    EXPECT_EQ(level.choose(lines, drawing(0.7)), 1u);
    EXPECT_EQ(level.choose(lines, drawing(0.9999)), 2u);
    EXPECT_EQ(level.choose(linesScoring({20}), drawing(0.9999)), 0u);
    // Equal lines are equally likely.
    EXPECT_EQ(level.choose(linesScoring({20, 20}), drawing(0.6)), 1u);
    // A mate is never given away for a normal score.
    EXPECT_EQ(level.choose(linesScoring({31995, 300, 280}), drawing(0.9999)), 0u);
}
