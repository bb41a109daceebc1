#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "chess/Evaluate.h"
#include "chess/History.h"
#include "chess/KillerTable.h"
#include "chess/MoveGen.h"
#include "chess/Position.h"
#include "chess/TranspositionTable.h"

namespace chess {

/** One search of one position: iterative deepening over a principal-variation alpha-beta search. */
class Search {
public:
    static constexpr int MATE0 = 32000;

    /** Thrown deep in the tree when a limit is reached; caught by iterativeDeepening. */
    class StopSearch {};

    /** Progress reports, called on the search thread. */
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void notifyDepth(int depth) = 0;
        virtual void notifyCurrMove(const Move& m, int moveNr) = 0;
        virtual void notifyPV(int depth, int score, int time, int nodes, int nps, bool isMate, bool upperBound,
                              bool lowerBound, const MoveList& pv) = 0;
        virtual void notifyStats(int nodes, int nps, int time) = 0;
    };

    /** Copies pos; borrows the key list (earlier positions, oldest first) and the table. */
    Search(const Position& pos, std::vector<std::int64_t>& posHashList, TranspositionTable& tt);

    void setListener(Listener* listener);
    /** May be called from another thread while the search runs; both 0 stops it. */
    void timeLimit(int minTimeLimit, int maxTimeLimit);

    /** The best move, its score in Move::score. scMovesIn: the legal root moves, reordered in place. */
    Move iterativeDeepening(MoveList& scMovesIn, int minTimeLimit, int maxTimeLimit, int maxDepth,
                            int initialMaxNodes, bool verbose);

    void scoreMoveList(MoveList& moves, bool capturesOnly, int ply);

    static bool canClaimDraw50(const Position& pos);
    static bool canClaimDrawRep(const Position& pos, const std::vector<std::int64_t>& posHashList,
                                int posHashFirstNew);

    // TODO(search): the rest
};

} // namespace chess
