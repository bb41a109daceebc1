#pragma once

#include <algorithm>
#include <cassert>
#include <utility>

#include "chess/board/Move.h"

namespace chess {

/**
 * Best-first selection over a list, move for move what Search::selectBest does: the highest
 * score from position from on, the lowest position among equal scores, swapped to from.
 * It scans a dense array of keys, score * 1024 + 1023 - position, so that one maximum with
 * no branch finds both the score and the first position; the moves' scores stay where they
 * are. A local of a node: no allocation, and the keys are left uninitialised until reset.
 */
class MoveListSelector {
public:
    /** Longer lists (only boards built square by square get there) take the plain scan. */
    static constexpr int maxKeyed = 256;
    /** Scores as the ordering gives them: exchange values, killers and history ratios. */
    static constexpr int maxScore = 1 << 20;

    /** Takes the scores of moves from start on; call again after they change. */
    void reset(const MoveList& moves, int start) {
        n = int(moves.size());
        if (n > maxKeyed)
            return;
        for (int i = start; i < n; i++)
            keys[i] = keyOf(moves[i].score, i);
    }

    void selectBest(MoveList& moves, int from) {
        assert(n == int(moves.size()));
        if (n - from < 2)
            return;
        int b;
        if (n <= maxKeyed) {
            int best = keys[from];
            for (int i = from + 1; i < n; i++)
                best = std::max(best, keys[i]);
            b = positionMask - (best & positionMask);
        } else {
            b = from;
            for (int i = from + 1; i < n; i++)
                if (moves[i].score > moves[b].score)
                    b = i;
        }
        if (b != from) {
            std::swap(moves[b], moves[from]);
            if (n <= maxKeyed)
                keys[b] = keyOf(moves[b].score, b);
        }
    }

private:
    static constexpr int positionMask = 1023;
    static_assert(maxKeyed <= positionMask + 1);

    static int keyOf(int score, int i) {
        assert(-maxScore < score && score < maxScore);
        return score * (positionMask + 1) + positionMask - i;
    }

    int n = 0;
    int keys[maxKeyed];
};

}  // namespace chess
