#pragma once

#include "chess/Position.h"

namespace chess {

/**
 * Static evaluation in centipawns, from the side to move's point of view.
 * Recomputes everything on every call; the fields below are scratch state.
 */
class Evaluate {
public:
    static constexpr int pieceValue[Piece::nPieceTypes] = {0, 0, 1200, 600, 400, 400, 100, 0, 1200, 600, 400, 400, 100};

    Evaluate() = default;

    int evalPos(const Position& pos);
    /** One side's total material, pawns included. */
    int material(const Position& pos, bool white);
    void computeMaterial(const Position& pos);

    static int interpolate(int x, int x1, int y1, int x2, int y2);
    static bool bishopOnDark(const Position& pos);

    // TODO(evaluation): terms and scratch fields
};

} // namespace chess
