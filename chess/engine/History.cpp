/*
 * Keeps success and failure counts per piece and destination square, and turns them into a score
 * from 0 to MAX_SCORE. Each change to a count is followed by updateScore, so the scores table that
 * Reader consults stays in step with the counts. Public operations take the lock once; the helpers
 * they call must not take it again, since the spin lock is not reentrant.
 */
#include "chess/engine/History.h"

#include <cassert>
#include <climits>

#include <cstdint>

namespace chess {

History::History() : countSuccess{}, countFail{}, numUpdates(0), scores{} {}

void History::addSuccess(const Position& pos, const Move& m) {
    std::lock_guard<SpinLock> guard(lock);
    const int p = pos.getPiece(m.from);
    countSuccess[p][m.to]++;
    updateScore(p, m.to);
    renormalizeLocked();
}

void History::addFail(const Position& pos, const Move& m) {
    std::lock_guard<SpinLock> guard(lock);
    const int p = pos.getPiece(m.from);
    countFail[p][m.to]++;
    updateScore(p, m.to);
    renormalizeLocked();
}

int History::getHistScore(const Position& pos, const Move& m) {
    std::lock_guard<SpinLock> guard(lock);
    return histScoreLocked(pos, m);
}

int History::histScoreLocked(const Position& pos, const Move& m) const {
    return ratio(pos.getPiece(m.from), m.to);
}

void History::updateScore(int p, int to) {
    scores[p][to] = ratio(p, to);
}

int History::ratio(int p, int to) const {
    assert(p >= 0 && p < Piece::nPieceTypes && to >= 0 && to < 64);
    // Widened to 64 bits so that neither the sum nor the product below can overflow.
    const std::int64_t s = countSuccess[p][to];
    const std::int64_t f = countFail[p][to];
    if (s + f <= 0)
        return 0;
    // The 32-bit division is much cheaper and exact while MAX_SCORE * s fits.
    if (s <= INT_MAX / MAX_SCORE && s + f <= INT_MAX)
        return int(MAX_SCORE * std::int32_t(s)) / std::int32_t(s + f);
    // Truncates: 3 successes and 1 failure give 49 * 3 / 4 = 36.
    return int(MAX_SCORE * s / (s + f));
}

void History::addFails(const Position& pos, const MoveList& moves, int end) {
    std::lock_guard<SpinLock> guard(lock);
    for (int j = end - 1; j >= 0; j--) {
        const int p = pos.getPiece(moves[j].from);
        countFail[p][moves[j].to]++;
        updateScore(p, moves[j].to);
        renormalizeLocked();
    }
}

// Each call also counts as an update.
void History::renormalizeIfNeeded() {
    std::lock_guard<SpinLock> guard(lock);
    renormalizeLocked();
}

void History::renormalizeLocked() {
    numUpdates++;
    if (numUpdates >= RENORMALIZE_LIMIT) {
        for (int p = 0; p < Piece::nPieceTypes; p++) {
            for (int sq = 0; sq < 64; sq++) {
                countSuccess[p][sq] /= 2;
                countFail[p][sq] /= 2;
                // Truncated halving can shift a ratio: counts 3 and 1 become 1 and 0, moving the
                // score from 36 to 49.
                updateScore(p, sq);
            }
        }
        numUpdates /= 2;
    }
}

}  // namespace chess
