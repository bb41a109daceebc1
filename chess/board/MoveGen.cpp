#include "chess/board/MoveGen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace chess {

namespace {

constexpr int orthoDirs[4] = {0, 2, 4, 6};  // (1,0) (0,1) (-1,0) (0,-1)
constexpr int diagDirs[4] = {1, 3, 5, 7};   // (1,1) (-1,1) (-1,-1) (1,-1)

constexpr bool onBoard(int x, int y) {
    return unsigned(x) < 8 && unsigned(y) < 8;
}

/**
 * Per square, in generation order, the knight's jumps and the king's steps, each as the first
 * two bytes of its move (from, then to), ready to be written. Missing ones go to the square
 * itself, which never takes a move (an own piece stands there), so all eight slots are written
 * without a test. stop: a ray's last square, or the square itself for an empty ray, so that a
 * ray always has a square where it ends.
 */
struct StepTables {
    std::uint16_t knight[64][8];
    std::uint16_t king[64][8];
    std::uint64_t stop[8][64];
};
constexpr StepTables makeStepTables() {
    StepTables t{};
    for (int sq = 0; sq < 64; sq++)
        for (int d = 0; d < 8; d++) {
            const int x = sq & 7, y = sq >> 3;
            const int nx = x + MoveGen::knightDx[d], ny = y + MoveGen::knightDy[d];
            t.knight[sq][d] = std::uint16_t(sq | (onBoard(nx, ny) ? nx + 8 * ny : sq) << 8);
            const int kx = x + BitBoard::dirDx[d], ky = y + BitBoard::dirDy[d];
            t.king[sq][d] = std::uint16_t(sq | (onBoard(kx, ky) ? kx + 8 * ky : sq) << 8);
            const int n = bitTables.rayLen[d][sq];
            t.stop[d][sq] = 1ULL << (sq + n * BitBoard::dirDelta[d]);
        }
    return t;
}
constexpr StepTables stepTables = makeStepTables();

/** The first occupied square of a ray, else its last square (the square itself when empty). */
template <int dir>
inline int rayEnd(int sq, std::uint64_t occ) {
    const std::uint64_t hits = (bitTables.rays[dir][sq] & occ) | stepTables.stop[dir][sq];
    return BitBoard::positiveDir(dir) ? std::countr_zero(hits) : 63 - std::countl_zero(hits);
}

/** Steps from sq to a square b on its ray in direction dir. */
template <int dir>
constexpr int raySteps(int sq, int b) {
    if constexpr (BitBoard::dirDx[dir] > 0)
        return (b & 7) - (sq & 7);
    else if constexpr (BitBoard::dirDx[dir] < 0)
        return (sq & 7) - (b & 7);
    else if constexpr (BitBoard::dirDy[dir] > 0)
        return (b - sq) >> 3;
    else
        return (sq - b) >> 3;
}

// A move with score 0 is written as its eight bytes at once; member by member, the compiler
// stores each field on its own.
static_assert(std::endian::native == std::endian::little && sizeof(Move) == 8 && offsetof(Move, from) == 0 &&
              offsetof(Move, to) == 1 && offsetof(Move, promoteTo) == 2 && offsetof(Move, score) == 4);

[[gnu::always_inline]] inline void writeWord(Move* at, std::uint64_t word) {
    std::memcpy(static_cast<void*>(at), &word, sizeof word);
}

[[gnu::always_inline]] inline void write(Move* at, int from, int to, int promoteTo = Piece::EMPTY) {
    writeWord(at, std::uint64_t(unsigned(from)) | std::uint64_t(unsigned(to)) << 8 |
                      std::uint64_t(unsigned(promoteTo)) << 16);
}

[[gnu::always_inline]] inline void add(Move*& out, int from, int to, int promoteTo = Piece::EMPTY) {
    write(out++, from, to, promoteTo);
}

inline void put(Move*& out, int from, int to, bool take) {
    write(out, from, to);
    out += take;
}

[[gnu::always_inline]] inline void addAscending(Move*& out, int from, std::uint64_t to) {
    for (; to != 0; to &= to - 1)
        add(out, from, std::countr_zero(to));
}

[[gnu::always_inline]] inline void addDescending(Move*& out, int from, std::uint64_t to) {
    while (to != 0) {
        const int sq = 63 - std::countl_zero(to);
        to ^= 1ULL << sq;
        add(out, from, sq);
    }
}

/** Castling's conditions but the attack tests: the right, king and rook at home, the squares they pass empty. */
[[gnu::always_inline]] inline bool castlingOpen(const Position& pos, std::uint64_t occ, int kingSq, int right) {
    const Castling::Wing& w = pos.castling.wing(right);
    const bool white = right < 2;
    return (pos.castleMask >> right & 1) && kingSq == w.kingFrom && !(occ & w.mustBeEmpty) &&
           pos.squares[w.rookFrom] == (white ? Piece::WROOK : Piece::BROOK);
}

/** Whether no square the king crosses is attacked; its start square is asked about on its own. */
inline bool crossingSafe(const Position& pos, int right) {
    const Castling::Wing& w = pos.castling.wing(right);
    for (std::uint64_t s = w.mustBeSafe & ~(1ULL << w.kingFrom); s != 0; s &= s - 1)
        if (MoveGen::sqAttacked(pos, std::countr_zero(s)))
            return false;
    return true;
}

/**
 * Whether the side to move can take en passant on the position's square: only after a real
 * double step. A square left from a FEN or kept across a null move would make unMakeMove
 * conjure up a pawn.
 */
[[gnu::always_inline]] inline bool realEpSquare(const Position& pos, std::uint64_t occ, bool wtm) {
    const int ep = pos.epSquare;
    return ep >= 0 && (ep >> 3) == (wtm ? 5 : 2) && !(occ >> ep & 1) &&
           pos.squares[ep + (wtm ? -8 : 8)] == (wtm ? Piece::BPAWN : Piece::WPAWN);
}

/**
 * Castling, king side first, for the king on kingSq while its side has a right; returns the
 * new end. Out of line, so that the rest of generation keeps its registers.
 */
template <bool wtm>
[[gnu::noinline]] Move* addCastling(Move* out, const Position& pos, int kingSq, std::uint64_t occ) {
    constexpr int kRight = wtm ? Position::H1_CASTLE : Position::H8_CASTLE;
    constexpr int qRight = wtm ? Position::A1_CASTLE : Position::A8_CASTLE;
    const bool kSide = castlingOpen(pos, occ, kingSq, kRight);
    const bool qSide = castlingOpen(pos, occ, kingSq, qRight);
    // The king's own square is asked about once for both sides.
    if (!(kSide || qSide) || MoveGen::sqAttacked(pos, kingSq))
        return out;
    if (kSide && crossingSafe(pos, kRight))
        add(out, kingSq, pos.castling.wing(kRight).moveTo);
    if (qSide && crossingSafe(pos, qRight))
        add(out, kingSq, pos.castling.wing(qRight).moveTo);
    return out;
}

}  // namespace

MoveList& MoveGen::getMoveListObj() {
    if (nFree > 0)
        return *freeLists[--nFree];
    return newMoveList();
}

MoveList& MoveGen::newMoveList() {
    ownedLists.push_back(std::make_unique<MoveList>());
    freeLists.resize(ownedLists.size());
    ownedLists.back()->reserve(maxMoves);
    return *ownedLists.back();
}

void MoveGen::kingCapture(Move* first, Move*& out, int from, int to) {
    out = first;
    add(out, from, to);
}

template <bool capturesOnly, int dir>
// Inlined so that out stays in a register across the whole generation.
[[gnu::always_inline]] inline bool MoveGen::addRay(Move* first, Move*& out, const Board& b, int sq0) {
    const int end = rayEnd<dir>(sq0, b.occ);
    if (b.kings >> end & 1) {
        kingCapture(first, out, sq0, end);
        return true;
    }
    if (capturesOnly) {
        put(out, sq0, end, b.enemy >> end & 1);
        return false;
    }
    // Every square up to the end, the end itself unless an own piece stands there.
    // An empty ray ends on the square itself, giving -1.
    const int n = raySteps<dir>(sq0, end) - int(b.own >> end & 1);
    int to = sq0;
    for (int i = 0; i < n; i++) {
        to += BitBoard::dirDelta[dir];
        add(out, sq0, to);
    }
    return false;
}

template <bool capturesOnly>
[[gnu::always_inline]] inline bool MoveGen::addRook(Move* first, Move*& out, const Board& b, int sq) {
    const std::uint64_t att = BitBoard::rookAttacks(lineTables, sq, b.occ);
    if (att & b.kings)
        return addRay<capturesOnly, 0>(first, out, b, sq) || addRay<capturesOnly, 2>(first, out, b, sq) ||
               addRay<capturesOnly, 4>(first, out, b, sq) || addRay<capturesOnly, 6>(first, out, b, sq);
    // Above the square lie the rank's ray east, then the file's ray north: ascending bits walk
    // both in step order; below, west then south, in descending order.
    const std::uint64_t t = att & b.targets;
    addAscending(out, sq, t & (~1ULL << sq));
    addDescending(out, sq, t & ((1ULL << sq) - 1));
    return false;
}

template <bool capturesOnly>
[[gnu::always_inline]] inline bool MoveGen::addBishop(Move* first, Move*& out, const Board& b, int sq) {
    const std::uint64_t diag = BitBoard::diagAttacks(lineTables, sq, b.occ);
    const std::uint64_t anti = BitBoard::antiAttacks(lineTables, sq, b.occ);
    if ((diag | anti) & b.kings)
        return addRay<capturesOnly, 1>(first, out, b, sq) || addRay<capturesOnly, 3>(first, out, b, sq) ||
               addRay<capturesOnly, 5>(first, out, b, sq) || addRay<capturesOnly, 7>(first, out, b, sq);
    // North-east and north-west lie above the square, each walked in ascending order; south-west
    // and south-east below, descending.
    const std::uint64_t up = ~1ULL << sq, down = (1ULL << sq) - 1;
    addAscending(out, sq, diag & b.targets & up);
    addAscending(out, sq, anti & b.targets & up);
    addDescending(out, sq, diag & b.targets & down);
    addDescending(out, sq, anti & b.targets & down);
    return false;
}

/** Eight single steps from a table; returns true when one of them takes the king. */
[[gnu::always_inline]] inline bool MoveGen::addSteps(Move* first, Move*& out, const Board& b, int sq,
                                                     const std::uint16_t (&steps)[8], std::uint64_t reach) {
    if (reach & b.kings) {
        for (int i = 0;; i++)
            if (b.kings >> (steps[i] >> 8) & 1) {
                kingCapture(first, out, sq, steps[i] >> 8);
                return true;
            }
    }
    // Without a target (the rule when only captures count) there is nothing to write.
    if (reach & b.targets)
        for (int i = 0; i < 8; i++) {
            const std::uint64_t word = steps[i];  // score and promotion 0
            writeWord(out, word);
            out += b.targets >> (word >> 8) & 1;
        }
    return false;
}

void MoveGen::addPawnMoves(Move*& out, int from, int to) {
    const int y = Position::getY(to);
    if (y == 7) {
        for (int p : {Piece::WQUEEN, Piece::WKNIGHT, Piece::WROOK, Piece::WBISHOP})
            add(out, from, to, p);
    } else if (y == 0) {
        for (int p : {Piece::BQUEEN, Piece::BKNIGHT, Piece::BROOK, Piece::BBISHOP})
            add(out, from, to, p);
    } else {
        add(out, from, to);
    }
}

template <bool capturesOnly, bool wtm>
[[gnu::always_inline]] inline bool MoveGen::addPawn(Move* first, Move*& out, const Board& b, int sq) {
    const int y = sq >> 3;
    if (y == (wtm ? 7 : 0))
        return false;  // only from hand-built boards; FEN keeps pawns off the last ranks
    constexpr int d = wtm ? 8 : -8;
    const int push = sq + d;
    const std::uint64_t hits = bitTables.pawnAttackers[wtm ? 1 : 0][sq];
    if (hits & b.kings) {
        // Towards x - 1 first, the lower square.
        kingCapture(first, out, sq, std::countr_zero(hits & b.kings));
        return true;
    }
    const bool pushFree = !(b.occ >> push & 1);
    if (y == (wtm ? 6 : 1)) {
        // Promotions; the double step and en passant cannot happen here.
        if (pushFree)
            addPawnMoves(out, sq, push);
        // On the a- or h-file one of these lies off the rank; hits never holds the wrapped square.
        for (int to : {push - 1, push + 1})
            if ((hits & b.enemy) >> (to & 63) & 1)
                addPawnMoves(out, sq, to);
        return false;
    }
    if (!capturesOnly) {
        put(out, sq, push, pushFree);
        if (y == (wtm ? 1 : 6))
            put(out, sq, push + d, pushFree && !(b.occ >> (push + d) & 1));
    }
    const std::uint64_t caps = hits & b.pawnTargets;
    if (caps != 0) {
        put(out, sq, push - 1, caps >> (push - 1) & 1);
        put(out, sq, push + 1, caps >> (push + 1) & 1);
    }
    return false;
}

template <bool capturesOnly>
MoveList& MoveGen::generate(const Position& pos) {
    MoveList& list = getMoveListObj();
    Move* const first = list.appendRoom(maxMoves);
    list.setEnd(pos.whiteMove ? generateSide<capturesOnly, true>(pos, first)
                              : generateSide<capturesOnly, false>(pos, first));
    return list;
}

template <bool capturesOnly, bool wtm>
Move* MoveGen::generateSide(const Position& pos, Move* const first) {
    Move* out = first;
    Board b;
    b.own = pos.colourBB[wtm ? 0 : 1];
    b.enemy = pos.colourBB[wtm ? 1 : 0];
    b.occ = b.own | b.enemy;
    b.kings = pos.pieceBB[wtm ? Piece::BKING : Piece::WKING];
    b.targets = capturesOnly ? b.enemy : ~b.own;
    b.pawnTargets = b.enemy;
    if (!capturesOnly && realEpSquare(pos, b.occ, wtm))
        b.pawnTargets |= 1ULL << pos.epSquare;
    // Own pieces file by file, rank by rank: a1, a2, ..., h8.
    std::uint64_t own = pos.sideByFile[wtm ? 0 : 1];
    if (capturesOnly) {
        // Most pawns neither capture nor promote, which leaves them nothing to add: they are
        // left out of the walk. A pawn next to the king captures it, so it stays.
        constexpr std::uint64_t fileA = BitBoard::fileAMask, fileH = fileA << 7;
        const std::uint64_t pawns = pos.pieceBB[wtm ? Piece::WPAWN : Piece::BPAWN];
        const std::uint64_t capturers = wtm ? ((b.enemy >> 7) & ~fileA) | ((b.enemy >> 9) & ~fileH)
                                            : ((b.enemy << 9) & ~fileA) | ((b.enemy << 7) & ~fileH);
        const std::uint64_t promoting = wtm ? 0xFFULL << 48 : 0xFFULL << 8;
        own &= ~BitBoard::transposeSet(pawns & ~(capturers | promoting));
    }
    for (; own != 0; own &= own - 1) {
        const int sq = BitBoard::transpose(std::countr_zero(own));
        const int p = pos.squares[sq];
        // Pawns first: half of a side's pieces.
        if (p == (wtm ? Piece::WPAWN : Piece::BPAWN)) {
            if (addPawn<capturesOnly, wtm>(first, out, b, sq))
                return out;
        } else if (p == (wtm ? Piece::WKNIGHT : Piece::BKNIGHT)) {
            if (addSteps(first, out, b, sq, stepTables.knight[sq], bitTables.knightAttacks[sq]))
                return out;
        } else if (p == (wtm ? Piece::WBISHOP : Piece::BBISHOP)) {
            if (addBishop<capturesOnly>(first, out, b, sq))
                return out;
        } else if (p == (wtm ? Piece::WROOK : Piece::BROOK)) {
            if (addRook<capturesOnly>(first, out, b, sq))
                return out;
        } else if (p == (wtm ? Piece::WQUEEN : Piece::BQUEEN)) {
            if (addRook<capturesOnly>(first, out, b, sq) || addBishop<capturesOnly>(first, out, b, sq))
                return out;
        } else {
            if (addSteps(first, out, b, sq, stepTables.king[sq], bitTables.kingZone[sq]))
                return out;
            if (!capturesOnly && (pos.castleMask & Castling::sideRights(wtm)))
                out = addCastling<wtm>(out, pos, sq, b.occ);
        }
    }
    return out;
}

MoveList& MoveGen::pseudoLegalMoves(const Position& pos) {
    return generate<false>(pos);
}

MoveList& MoveGen::pseudoLegalCaptures(const Position& pos) {
    return generate<true>(pos);
}

bool MoveGen::keepsKingSafe(Position& pos, const Move& m) {
    UndoInfo ui;
    pos.makeMove(m, ui);
    pos.setWhiteMove(!pos.whiteMove);
    const int kingSq = pos.getKingSq(pos.whiteMove);
    const bool ok = kingSq < 0 || !sqAttacked(pos, kingSq);
    pos.setWhiteMove(!pos.whiteMove);
    pos.unMakeMove(m, ui);
    return ok;
}

MoveList MoveGen::removeIllegal(Position& pos, const MoveList& moves) {
    MoveList legal;
    legal.reserve(moves.size());
    for (const Move& m : moves)
        if (keepsKingSafe(pos, m))
            legal.push_back(m);
    return legal;
}

MoveList MoveGen::legalMoves(Position& pos) {
    MoveList& pseudo = pseudoLegalMoves(pos);
    MoveList legal = removeIllegal(pos, pseudo);
    returnMoveList(pseudo);
    return legal;
}

bool MoveGen::sqAttacked(const Position& pos, int square) {
    const bool wtm = pos.whiteMove;
    const auto& bb = pos.pieceBB;
    const int oQueen = wtm ? Piece::BQUEEN : Piece::WQUEEN;
    if (bitTables.knightAttacks[square] & bb[wtm ? Piece::BKNIGHT : Piece::WKNIGHT])
        return true;
    if (bitTables.pawnAttackers[wtm ? 1 : 0][square] & bb[wtm ? Piece::BPAWN : Piece::WPAWN])
        return true;
    // The recorded king square, not the board: a king overwritten on the board still counts.
    const int oKingSq = pos.getKingSq(!wtm);
    if (oKingSq >= 0 && (bitTables.kingZone[square] >> oKingSq & 1))
        return true;
    // Sliders: the first piece on each ray decides, and the attack sets end there.
    const std::uint64_t occ = pos.occupied();
    const std::uint64_t rooksQueens = (bb[wtm ? Piece::BROOK : Piece::WROOK] | bb[oQueen]) & bitTables.rookRays[square];
    if (rooksQueens != 0 && (BitBoard::rookAttacks(lineTables, square, occ) & rooksQueens))
        return true;
    const std::uint64_t bishopsQueens =
        (bb[wtm ? Piece::BBISHOP : Piece::WBISHOP] | bb[oQueen]) & bitTables.bishopRays[square];
    return bishopsQueens != 0 && (BitBoard::bishopAttacks(lineTables, square, occ) & bishopsQueens);
}

bool MoveGen::givesCheck(const Position& pos, const Move& m, bool notInCheckBefore) {
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(!wtm);
    if (kSq < 0)
        return false;
    const auto& bb = pos.pieceBB;
    const int first = wtm ? Piece::WKING : Piece::BKING;
    const int king = first, queen = first + 1, rook = first + 2, bishop = first + 3, knight = first + 4,
              pawn = first + 5;
    const int p = pos.squares[m.from];
    if (notInCheckBefore && p != king && !(p == pawn && m.to == pos.epSquare)) {
        // Without a check already on the board, only the piece arriving on to (on a line, a
        // knight's jump or a step from the king) or a line opened through from can give one.
        const std::uint64_t lines = bitTables.queenRays[kSq];
        const std::uint64_t near = lines | bitTables.knightAttacks[kSq] | bitTables.kingZone[kSq];
        if (!(near >> m.to & 1) && !(lines >> m.from & 1))
            return false;
    }
    const int placed = m.promoteTo != Piece::EMPTY ? m.promoteTo : p;
    const std::uint64_t fromBit = 1ULL << m.from, toBit = 1ULL << m.to;

    // The mover's pieces and the occupancy as makeMove leaves them.
    std::uint64_t occ = (pos.occupied() & ~fromBit) | toBit;
    std::uint64_t rooksQueens = (bb[rook] | bb[queen]) & ~fromBit;
    std::uint64_t bishopsQueens = (bb[bishop] | bb[queen]) & ~fromBit;
    std::uint64_t knights = bb[knight] & ~fromBit;
    std::uint64_t pawns = bb[pawn] & ~fromBit;
    if (placed == rook || placed == queen)
        rooksQueens |= toBit;
    if (placed == bishop || placed == queen)
        bishopsQueens |= toBit;
    if (placed == knight)
        knights |= toBit;
    if (placed == pawn)
        pawns |= toBit;
    int kingSq = pos.getKingSq(wtm);
    if (p == king) {
        kingSq = m.to;
        if (const int r = pos.castleOf(m); r >= 0) {
            // King and rook both leave, then both land.
            const Castling::Wing& w = pos.castling.wing(r);
            const std::uint64_t rookFrom = 1ULL << w.rookFrom, rookTo = 1ULL << w.rookTo;
            kingSq = w.kingTo;
            occ = (pos.occupied() & ~fromBit & ~rookFrom) | 1ULL << w.kingTo | rookTo;
            rooksQueens = (rooksQueens & ~rookFrom) | rookTo;
        }
    } else if (p == pawn && m.to == pos.epSquare && std::abs(m.to - m.from) != 16) {
        occ &= ~(1ULL << (wtm ? m.to - 8 : m.to + 8));
    }

    // Is the opponent's king attacked by them?
    if (rooksQueens & bitTables.rookRays[kSq])
        for (int d : orthoDirs) {
            const int b = BitBoard::firstBlocker(bitTables, d, kSq, occ);
            if (b >= 0 && (rooksQueens >> b & 1))
                return true;
        }
    if (bishopsQueens & bitTables.bishopRays[kSq])
        for (int d : diagDirs) {
            const int b = BitBoard::firstBlocker(bitTables, d, kSq, occ);
            if (b >= 0 && (bishopsQueens >> b & 1))
                return true;
        }
    if (bitTables.knightAttacks[kSq] & knights)
        return true;
    if (bitTables.pawnAttackers[wtm ? 0 : 1][kSq] & pawns)
        return true;
    return kingSq >= 0 && (bitTables.kingZone[kSq] >> kingSq & 1);
}

void MoveGen::fillCheckSquares(const Position& pos, CheckSquares& cs) {
    cs.filled = true;
    cs.slowFrom = 0;
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(!wtm);
    // Every set is written, the opponent's pieces' as empty, by plain stores: clearing the
    // whole record first costs a string instruction that is slow to start.
    const int first = wtm ? Piece::WKING : Piece::BKING;
    const int other = wtm ? Piece::BKING : Piece::WKING;
    cs.direct[Piece::EMPTY] = 0;
    for (int i = 0; i < 6; i++)
        cs.direct[other + i] = 0;
    if (kSq < 0) {
        for (int i = 0; i < 6; i++)
            cs.direct[first + i] = 0;
        return;
    }
    const int king = first, queen = first + 1, rook = first + 2, bishop = first + 3, knight = first + 4,
              pawn = first + 5;
    const auto& bb = pos.pieceBB;
    const std::uint64_t occ = pos.occupied();
    const std::uint64_t own = pos.colourBB[wtm ? 0 : 1];
    // Each line from the king up to its first piece; a slider of the line's kind checks from there.
    const std::uint64_t rookLines = BitBoard::rookAttacks(lineTables, kSq, occ);
    const std::uint64_t bishopLines = BitBoard::bishopAttacks(lineTables, kSq, occ);
    // An own piece first on a line, with an own slider of the line's kind right behind it. The
    // sliders on the lines beyond their first pieces are few, and most nodes have none.
    std::uint64_t beyond = ((bb[queen] | bb[rook]) & bitTables.rookRays[kSq] & ~rookLines) |
                           ((bb[queen] | bb[bishop]) & bitTables.bishopRays[kSq] & ~bishopLines);
    for (; beyond != 0; beyond &= beyond - 1) {
        const int slider = std::countr_zero(beyond);
        const int d = squareRelations.direction[kSq][slider];
        const int b = BitBoard::firstBlocker(bitTables, d, kSq, occ);
        if ((own >> b & 1) && BitBoard::firstBlocker(bitTables, d, b, occ) == slider)
            cs.slowFrom |= 1ULL << b;
    }
    // A king checks only by stepping next to the other king, or by discovery (marked above);
    // castling, which moves a rook too, takes the full test.
    if (pos.castleMask & Castling::sideRights(wtm))
        cs.slowFrom |= bb[king];
    // Every move of a pawn on the rank before the last promotes; a pawn move onto the en passant
    // square takes the pawn behind it. Pawns on its file and the two beside it cover both.
    cs.slowFrom |= bb[pawn] & (wtm ? 0xFFULL << 48 : 0xFFULL << 8);
    if (pos.epSquare >= 0) {
        const int x = Position::getX(pos.epSquare);
        const std::uint64_t file = BitBoard::fileAMask << x;
        cs.slowFrom |=
            bb[pawn] & (file | (file << 1 & ~BitBoard::fileAMask) | (file >> 1 & ~(BitBoard::fileAMask << 7)));
    }
    cs.direct[king] = bitTables.kingZone[kSq];
    cs.direct[rook] = rookLines;
    cs.direct[bishop] = bishopLines;
    cs.direct[queen] = rookLines | bishopLines;
    cs.direct[knight] = bitTables.knightAttacks[kSq];
    cs.direct[pawn] = bitTables.pawnAttackers[wtm ? 0 : 1][kSq];
}

bool MoveGen::inCheck(const Position& pos) {
    const int kingSq = pos.getKingSq(pos.whiteMove);
    return kingSq >= 0 && sqAttacked(pos, kingSq);
}

bool MoveGen::canTakeKing(Position& pos) {
    pos.setWhiteMove(!pos.whiteMove);
    const bool ret = inCheck(pos);
    pos.setWhiteMove(!pos.whiteMove);
    return ret;
}

bool MoveGen::isPseudoLegal(const Position& pos, const Move& m) {
    const int from = m.from, to = m.to;
    if (unsigned(from) >= 64 || unsigned(to) >= 64)
        return false;
    const bool wtm = pos.whiteMove;
    const std::uint64_t own = pos.colourBB[wtm ? 0 : 1];
    const std::uint64_t enemy = pos.colourBB[wtm ? 1 : 0];
    const std::uint64_t occ = own | enemy;
    // A Chess960 castling move goes to the mover's own rook.
    const int castle = pos.castleOf(m);
    if (!(own >> from & 1) || ((own >> to & 1) && castle < 0))
        return false;
    const auto& bb = pos.pieceBB;
    const int first = wtm ? Piece::WKING : Piece::BKING;
    const int king = first, queen = first + 1, rook = first + 2, bishop = first + 3, knight = first + 4,
              pawn = first + 5;
    const int p = pos.squares[from];
    const std::uint64_t toBit = 1ULL << to;

    // Step 1. The move as its piece makes it
    bool made;
    if (p == pawn) {
        const int y = from >> 3;
        const int d = wtm ? 8 : -8;
        const int push = from + d;
        const std::uint64_t hits = bitTables.pawnAttackers[wtm ? 1 : 0][from];
        if (y == (wtm ? 7 : 0)) {
            made = false;
        } else if (y == (wtm ? 6 : 1)) {
            // Every move promotes, to a piece of the colour of the rank reached, but for taking
            // a king, which is left to step 2.
            const int q = wtm ? Piece::WQUEEN : Piece::BQUEEN;
            const int pr = m.promoteTo;
            const bool piece = pr == q || pr == q + 1 || pr == q + 2 || pr == q + 3;
            if (pr == Piece::EMPTY)
                made = (hits & bb[wtm ? Piece::BKING : Piece::WKING] & toBit) != 0;
            else
                made = piece && (to == push ? !(occ & toBit) : (hits & enemy & toBit) != 0);
        } else if (m.promoteTo != Piece::EMPTY) {
            made = false;
        } else if (to == push) {
            made = !(occ & toBit);
        } else if (to == push + d) {
            made = y == (wtm ? 1 : 6) && !(occ >> push & 1) && !(occ & toBit);
        } else {
            const std::uint64_t epBit = realEpSquare(pos, occ, wtm) ? 1ULL << pos.epSquare : 0;
            made = (hits & (enemy | epBit) & toBit) != 0;
        }
    } else if (m.promoteTo != Piece::EMPTY) {
        made = false;
    } else if (p == knight) {
        made = (bitTables.knightAttacks[from] & toBit) != 0;
    } else if (p == bishop) {
        made = (BitBoard::bishopAttacks(lineTables, from, occ) & toBit) != 0;
    } else if (p == rook) {
        made = (BitBoard::rookAttacks(lineTables, from, occ) & toBit) != 0;
    } else if (p == queen) {
        made = ((BitBoard::bishopAttacks(lineTables, from, occ) | BitBoard::rookAttacks(lineTables, from, occ)) &
                toBit) != 0;
    } else {
        if (castle >= 0)
            // Castling as the generator allows it: rights, empty squares, king and rook at home,
            // and the king's square and those it crosses not attacked.
            made = castlingOpen(pos, occ, from, castle) && !sqAttacked(pos, from) && crossingSafe(pos, castle);
        else
            made = (bitTables.kingZone[from] & toBit) != 0;
    }
    if (!made)
        return false;

    // Step 2. With a king capture on the board, the list holds only the first one
    const std::uint64_t rooksQueens = bb[rook] | bb[queen];
    const std::uint64_t bishopsQueens = bb[bishop] | bb[queen];
    for (std::uint64_t kings = bb[wtm ? Piece::BKING : Piece::WKING]; kings != 0; kings &= kings - 1) {
        const int k = std::countr_zero(kings);
        if ((bitTables.pawnAttackers[wtm ? 0 : 1][k] & bb[pawn]) || (bitTables.knightAttacks[k] & bb[knight]) ||
            (bitTables.kingZone[k] & bb[king]) || (BitBoard::rookAttacks(lineTables, k, occ) & rooksQueens) ||
            (BitBoard::bishopAttacks(lineTables, k, occ) & bishopsQueens)) {
            const Lease list(*this, pseudoLegalMoves(pos));
            return list.list.size() == 1 && list.list[0].equals(m);
        }
    }
    return true;
}

}  // namespace chess
