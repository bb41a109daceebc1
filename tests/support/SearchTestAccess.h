#pragma once

// The tests' one way into a search: what the engine tests must see or set of its state, and
// its steps called one by one. Search names it as its friend.
#include "chess/board/Move.h"
#include "chess/board/MoveGen.h"
#include "chess/board/Position.h"
#include "chess/engine/Evaluate.h"
#include "chess/engine/History.h"
#include "chess/engine/KillerTable.h"
#include "chess/engine/Search.h"

namespace chess {

struct SearchTestAccess {
    /** The search's own copy of the position. */
    static Position& pos(Search& sc) { return sc.pos; }
    static MoveGen& moveGen(Search& sc) { return sc.moveGen; }
    static Evaluate& eval(Search& sc) { return sc.eval; }
    static KillerTable& killers(Search& sc) { return sc.kt; }
    static History& history(Search& sc) { return sc.ht; }
    /** Quiescence nodes of the current root move. */
    static int& qNodes(Search& sc) { return sc.qNodes; }

    static int negaScout(Search& sc, int alpha, int beta, int ply, int depth, int recaptureSquare) {
        return sc.negaScout(alpha, beta, ply, depth, recaptureSquare);
    }
    static int quiesce(Search& sc, int alpha, int beta, int ply, int depth, bool inCheck) {
        return sc.quiesce(alpha, beta, ply, depth, inCheck);
    }
    /** A piece's value in an exchange. */
    static int seePieceValue(int piece) { return Search::SEEgetPieceValue(piece); }
    static int seeNextAttacker(Search& sc, int square, int dir, int dist) {
        return sc.SEEnextAttacker(square, dir, dist);
    }
    static bool selectHashMove(Search& sc, MoveList& moves, const Move* hashMove) {
        return sc.selectHashMove(moves, hashMove);
    }
    static void selectBest(Search& sc, MoveList& moves, int from) { sc.selectBest(moves, from); }
};

}  // namespace chess
