#pragma once

namespace chess {

// Piece codes. They index every per-piece table, so the values are fixed;
// a black piece is its white counterpart + 6.
class Piece {
public:
    static constexpr int EMPTY = 0;

    static constexpr int WKING = 1;
    static constexpr int WQUEEN = 2;
    static constexpr int WROOK = 3;
    static constexpr int WBISHOP = 4;
    static constexpr int WKNIGHT = 5;
    static constexpr int WPAWN = 6;

    static constexpr int BKING = 7;
    static constexpr int BQUEEN = 8;
    static constexpr int BROOK = 9;
    static constexpr int BBISHOP = 10;
    static constexpr int BKNIGHT = 11;
    static constexpr int BPAWN = 12;

    static constexpr int nPieceTypes = 13;

    /** True for codes below BKING; meaningful only for a non-empty code. */
    static constexpr bool isWhite(int piece) { return piece < BKING; }

    Piece() = delete;
};

}  // namespace chess
