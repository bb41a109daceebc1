/*
 * Answers legality questions on a copy of the position, because testing a move makes and unmakes
 * it.
 */
#include "chess/board/LegalMoves.h"

#include "chess/board/MoveGen.h"

namespace chess {

namespace {

MoveGen& generator() {
    thread_local MoveGen gen;  // its pooled list outlives the call
    return gen;
}

}  // namespace

MoveList legalMoves(const Position& pos) {
    Position copy(pos);
    return generator().legalMoves(copy);
}

bool isLegal(const Position& pos, const Move& m) {
    // keepsKingSafe plays the move without checking it, so this test comes first.
    if (!generator().isPseudoLegal(pos, m))
        return false;
    Position copy(pos);
    return MoveGen::keepsKingSafe(copy, m);
}

}  // namespace chess
