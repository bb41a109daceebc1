#pragma once

#include <atomic>
#include <cassert>
#include <mutex>

#include "chess/board/Move.h"
#include "chess/board/Piece.h"
#include "chess/board/Position.h"

namespace chess {

/** Cut-off successes and failures by moving piece and destination square. */
class History {
public:
    /** At this many updates every counter is halved. */
    static constexpr int RENORMALIZE_LIMIT = 1000000000;
    /** The score of a move that has only ever succeeded. */
    static constexpr int MAX_SCORE = 49;

    History();

    void addSuccess(const Position& pos, const Move& m);
    void addFail(const Position& pos, const Move& m);
    /** Success ratio scaled to 0..MAX_SCORE. */
    int getHistScore(const Position& pos, const Move& m);
    void renormalizeIfNeeded();
    /** addFail of moves[j] for j = end - 1 down to 0, as one operation. */
    void addFails(const Position& pos, const MoveList& moves, int end);

    class Reader;

    // Indexed by [piece on the from square before the move][destination].
    int countSuccess[Piece::nPieceTypes][64];
    int countFail[Piece::nPieceTypes][64];
    int numUpdates;

private:
    /**
     * Operations are mutually exclusive per object, but only the owning search
     * thread ever calls them: a spin lock costs one uncontended atomic exchange.
     */
    class SpinLock {
    public:
        void lock() {
            while (flag.test_and_set(std::memory_order_acquire)) {
            }
        }
        void unlock() { flag.clear(std::memory_order_release); }

    private:
        std::atomic_flag flag;  // clear on construction
    };

    void renormalizeLocked();
    int histScoreLocked(const Position& pos, const Move& m) const;
    int ratio(int p, int to) const;
    void updateScore(int p, int to);

    // The ratio of every pair, kept by the operations so the search's scoring pass reads it
    // without a division. getHistScore computes it from the counts, which tests set directly.
    int scores[Piece::nPieceTypes][64];

    SpinLock lock;
};

/** getHistScore for a whole scoring pass under one hold of the lock. */
class History::Reader {
public:
    explicit Reader(History& h) : history(h), guard(h.lock) {}
    int getHistScore(const Position& pos, const Move& m) const {
        assert(pos.getPiece(m.from) > 0 && pos.getPiece(m.from) < Piece::nPieceTypes && unsigned(m.to) < 64);
        return history.scores[pos.getPiece(m.from)][m.to];
    }

private:
    History& history;
    std::lock_guard<SpinLock> guard;
};

}  // namespace chess
