#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "chess/board/Piece.h"
#include "chess/engine/MoveListSelector.h"

using namespace chess;

namespace {

// The plain selection the search used before the keyed one: first of the best scores wins.
void plainSelectBest(MoveList& moves, int from) {
    if (int(moves.size()) - from < 2)
        return;
    int b = from;
    for (int i = from + 1; i < int(moves.size()); i++)
        if (moves[i].score > moves[b].score)
            b = i;
    std::swap(moves[b], moves[from]);
}

}  // namespace

// Whole selection runs as the search makes them (reset once, then every position from the
// first on), over lists full of ties, of extreme scores, and longer than the keyed limit.
TEST(MoveListSelectorTest, SelectsInThePlainScansOrder) {
    struct Case {
        int minLength, maxLength;
        int scoreLow, scoreHigh;  // scores drawn from [low, high]
        int start;                // first position selected, as after a hash move
    };
    const Case cases[] = {
        {1, 40, -2, 2, 0},
        {1, 40, -2, 2, 1},
        {2, 90, 0, 49, 0},
        {2, 60, -MoveListSelector::maxScore + 1, MoveListSelector::maxScore - 1, 0},
        {MoveListSelector::maxKeyed - 2, MoveListSelector::maxKeyed + 2, -3, 3, 0},
        {MoveListSelector::maxKeyed + 1, 400, -9900, 9900, 1},
    };
    std::uint32_t seed = 2024;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const Case& c : cases) {
        for (int trial = 0; trial < 300; trial++) {
            MoveList moves;
            const int n = c.minLength + int(next() % unsigned(c.maxLength - c.minLength + 1));
            for (int i = 0; i < n; i++) {
                const int score = c.scoreLow + int(next() % unsigned(c.scoreHigh - c.scoreLow + 1));
                moves.emplace_back(i % 64, (i / 64) % 64, Piece::EMPTY, score);
            }
            MoveList expected = moves;
            MoveListSelector selector;
            selector.reset(moves, c.start);
            for (int from = c.start; from < n; from++) {
                plainSelectBest(expected, from);
                selector.selectBest(moves, from);
            }
            for (int i = 0; i < n; i++)
                ASSERT_TRUE(expected[i].equals(moves[i]) && expected[i].score == moves[i].score)
                    << "length " << n << " start " << c.start << " index " << i;
        }
    }
}
