#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace chess {

/**
 * Pseudo-legal move generation in a fixed order, and the attack tests.
 *
 * Ownership: the generator owns every list it hands out. A list from
 * pseudoLegalMoves() stays valid, with its moves (held by value), until it is
 * given back with returnMoveList(), or until the generator dies; a list never
 * given back (a search unwound by an exception) is simply not reused. Given-back
 * lists keep their capacity, so a search in its steady state allocates nothing.
 */
class MoveGen {
public:
    static constexpr const auto& knightDx = BitBoard::knightDx;
    static constexpr const auto& knightDy = BitBoard::knightDy;

    /**
     * Room every generated list gets, whatever the board holds. Of a side's k pieces, each
     * reaches at most min(27, 64 - k) squares (27: a queen's best; its own pieces' squares
     * are out), and a pawn about to promote makes at most 12 moves; at most 8 such pawns
     * stand on the board. That bounds a list by k * min(27, 64 - k) <= 999 while k <= 52,
     * and by 96 + (k - 8) * (64 - k) <= 591 above.
     */
    static constexpr int maxMoves = 1024;

    MoveGen() = default;
    MoveGen(const MoveGen&) = delete;
    MoveGen& operator=(const MoveGen&) = delete;

    // Generation
    /** All pseudo-legal moves; only the king capture when one exists. */
    MoveList& pseudoLegalMoves(const Position& pos);
    /**
     * The captures (onto an occupied square) and promotions among pseudoLegalMoves, in the same
     * order: what scoring that list with captures only would keep.
     */
    MoveList& pseudoLegalCaptures(const Position& pos);
    /** A pseudo-legal move that leaves the mover's king safe; pos is restored. */
    static bool keepsKingSafe(Position& pos, const Move& m);
    /** The moves that do not leave the mover's king attacked, in the same order. */
    static MoveList removeIllegal(Position& pos, const MoveList& moves);
    /** The legal moves in generation order; pos is restored, the pooled list given back. */
    MoveList legalMoves(Position& pos);
    /** Gives a list back for reuse; it must not be used afterwards. */
    void returnMoveList(MoveList& list) {
        assert(nFree < int(ownedLists.size()));
        list.clear();
        freeLists[nFree++] = &list;
    }

    /** A list from the generator held for one scope, given back on every way out of it. */
    class Lease {
    public:
        Lease(MoveGen& gen, MoveList& list) : list(list), gen(gen) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { gen.returnMoveList(list); }
        MoveList& list;

    private:
        MoveGen& gen;
    };

    // Attacks and checks
    /** Whether the side not to move attacks square. */
    static bool sqAttacked(const Position& pos, int square);
    static bool inCheck(const Position& pos);
    /**
     * Whether the side to move, after making m, has the opponent in check; the position is not
     * touched. notInCheckBefore: the caller knows the opponent is not in check already (no king
     * capture was generated), which lets most moves be answered at once.
     */
    [[gnu::noinline]] static bool givesCheck(const Position& pos, const Move& m, bool notInCheckBefore = false);
    /**
     * The squares from which each of the mover's pieces would check the opponent's king, for
     * a position where that king is not in check already; filled once per position, they
     * answer most moves without looking along the lines again. A capturer blocks every line
     * through the square it takes, so captures are answered as quiet moves are.
     */
    struct CheckSquares {
        // Only filled is set up front: a node that never asks pays nothing for the sets.
        std::uint64_t direct[Piece::nPieceTypes];
        /**
         * Origins that need the full test: pieces whose leaving may open a line, a king that may
         * castle, pawns about to promote and pawns that may move onto the en passant square.
         */
        std::uint64_t slowFrom;
        bool filled = false;
    };
    static void fillCheckSquares(const Position& pos, CheckSquares& cs);
    /** givesCheck(pos, m, true) for any move of a list without a king capture, with cs filled for pos. */
    static bool givesCheck(const Position& pos, const CheckSquares& cs, const Move& m) {
        assert(m.promoteTo == Piece::EMPTY || (cs.slowFrom >> m.from & 1));
        if (cs.slowFrom >> m.from & 1)
            return givesCheck(pos, m, true);
        return cs.direct[pos.squares[m.from]] >> m.to & 1;
    }
    /** Whether the side to move could capture the opponent's king. */
    static bool canTakeKing(Position& pos);

    /** Lists given back and not yet handed out again; only the tests ask. */
    int listsInCache() const { return nFree; }

    /**
     * Whether pseudoLegalMoves(pos) would hold m (score aside), answered without the list for
     * any word of from, to and promotion; only when the opponent's king can be taken is the
     * list generated, as it then holds that one capture.
     */
    bool isPseudoLegal(const Position& pos, const Move& m);

private:
    MoveList& getMoveListObj();
    /** The square sets every generation step reads. */
    struct Board {
        std::uint64_t own, enemy, occ;
        std::uint64_t kings;        // the opponent's king(s), whose capture ends generation
        std::uint64_t targets;      // where a knight or king step makes a move
        std::uint64_t pawnTargets;  // where a pawn captures: enemy pieces and a real en passant square
    };
    template <bool capturesOnly>
    MoveList& generate(const Position& pos);
    /** Writes the moves from first on and returns their end. */
    template <bool capturesOnly, bool white>
    static Move* generateSide(const Position& pos, Move* first);
    // The steps write at out; a king capture rewinds out to first, writes only itself and
    // returns true.
    template <bool capturesOnly, int dir>
    static bool addRay(Move* first, Move*& out, const Board& b, int sq0);
    template <bool capturesOnly>
    static bool addRook(Move* first, Move*& out, const Board& b, int sq);
    template <bool capturesOnly>
    static bool addBishop(Move* first, Move*& out, const Board& b, int sq);
    static bool addSteps(Move* first, Move*& out, const Board& b, int sq, const std::uint16_t (&steps)[8],
                         std::uint64_t reach);
    template <bool capturesOnly, bool white>
    static bool addPawn(Move* first, Move*& out, const Board& b, int sq);
    static void addPawnMoves(Move*& out, int from, int to);
    static void kingCapture(Move* first, Move*& out, int from, int to);

    [[gnu::noinline]] MoveList& newMoveList();

    std::vector<std::unique_ptr<MoveList>> ownedLists;
    // Sized to hold every owned list, so that handing a list out or taking it back is a plain
    // index step, never a push or pop with its checks for room.
    std::vector<MoveList*> freeLists;
    int nFree = 0;
};

}  // namespace chess
