#pragma once

#include <functional>

#include "chess/board/Move.h"

namespace chess {

/** One principal variation as a search reports it, its score ready for display. */
struct PvReport {
    int depth = 0;
    /** Centipawns, or moves to mate when isMate: positive when the side to move at the root mates. */
    int score = 0;
    bool isMate = false;
    /** The score is only a bound (never both). */
    bool upperBound = false;
    bool lowerBound = false;
    /** Milliseconds since the search started, all nodes so far, nodes per second. */
    int time = 0;
    int nodes = 0;
    int nps = 0;
    /** Starting with the root move. */
    MoveList pv;
};

/**
 * Progress reports of a running search, called on the searching thread. Each is optional;
 * none is called per node: at most once a second from inside the tree, otherwise at the root.
 */
struct SearchCallbacks {
    /** An iteration begins. */
    std::function<void(int depth)> depth;
    /** A root move is about to be searched, once the search has run for a second; moveNr counts from 1. */
    std::function<void(const Move& m, int moveNr)> currMove;
    /** A new best root move, a fail high or low at the root, and the result of depth 1. */
    std::function<void(const PvReport& report)> pv;
    /** All nodes so far, nodes per second, milliseconds since the start. */
    std::function<void(int nodes, int nps, int time)> stats;
};

}  // namespace chess
