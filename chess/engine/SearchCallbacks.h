#pragma once

#include <cstdint>
#include <functional>

#include "chess/board/Move.h"

namespace chess {

/** One principal variation as a search reports it, its score ready for display. */
struct PvReport {
    int depth = 0;
    /** The deepest ply reached so far in this iteration, quiescence included. */
    int selDepth = 0;
    /** Centipawns, or moves to mate when isMate: positive when the side to move at the root mates. */
    int score = 0;
    bool isMate = false;
    /** The score is only a bound (never both). */
    bool upperBound = false;
    bool lowerBound = false;
    /** Milliseconds since the search started, all nodes so far, nodes per second. */
    int time = 0;
    std::int64_t nodes = 0;
    std::int64_t nps = 0;
    /** Starting with the root move. */
    MoveList pv;
    /** The line's number, from 1, when the search keeps several (MultiPV); 0 for its one line. */
    int multiPv = 0;
};

/** The search's progress between principal variations. */
struct StatsReport {
    /** All nodes so far, nodes per second, milliseconds since the start. */
    std::int64_t nodes = 0;
    std::int64_t nps = 0;
    int time = 0;
    /** Per mille of the table in use (TranspositionTable::hashFull). */
    int hashFull = 0;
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
    /** About once a second from inside the tree, and when the search ends. */
    std::function<void(const StatsReport& report)> stats;
};

}  // namespace chess
