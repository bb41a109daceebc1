/*
 * Generates the pseudo-legal moves of the side to move, filters them for legality and answers
 * attack and check questions about a position. The generator walks the own pieces and writes moves
 * through one output pointer; as soon as a piece can take the enemy king it stops, with that
 * capture as the sole entry. Attack tests read the bitboards and the recorded king squares and
 * treat the side to move as the defender. For that reason the legality filter and the king-capture
 * test flip the side around their calls, and they must flip it back.
 */
#include "chess/MoveGen.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace chess {

namespace {

// Even numbers run along ranks and files, odd ones along diagonals. fillCheckSquares depends on
// this when it sorts lines by d & 1.
constexpr int orthoDirs[4] = {0, 2, 4, 6};                  // (1,0) (0,1) (-1,0) (0,-1)
constexpr int diagDirs[4] = {1, 3, 5, 7};                   // (1,1) (-1,1) (-1,-1) (1,-1)

// The casts turn a negative coordinate into a huge unsigned number, so one comparison per axis
// rejects both ends: x = -1 fails just as x = 8 does.
constexpr bool onBoard(int x, int y) { return unsigned(x) < 8 && unsigned(y) < 8; }

// Knight destinations of every square, in jump order.
struct KnightJumps {
    int to[64][8];
    int n[64];
};
// Drops off-board jumps here, so the generator needs no edge test. Square 0, for example, keeps
// two targets, 10 and 17, and n[0] is 2; slots from n on stay 0 and are not moves.
constexpr KnightJumps makeKnightJumps() {
    KnightJumps k{};
    for (int sq = 0; sq < 64; sq++)
        for (int d = 0; d < 8; d++) {
            const int x = (sq & 7) + MoveGen::knightDx[d], y = (sq >> 3) + MoveGen::knightDy[d];
            if (onBoard(x, y))
                k.to[sq][k.n[sq]++] = x + 8 * y;
        }
    return k;
}
constexpr KnightJumps knightJumps = makeKnightJumps();

} // namespace

// Reuses the most recently returned list, or allocates when none is free. ownedLists holds
// pointers, so its growth does not move the lists and references already handed out stay valid.
MoveList& MoveGen::getMoveListObj() {
    if (!freeLists.empty()) {
        MoveList* list = freeLists.back();
        freeLists.pop_back();
        return *list;
    }
    ownedLists.push_back(std::make_unique<MoveList>());
    ownedLists.back()->reserve(maxMoves);
    return *ownedLists.back();
}

// The caller must not use the list after this, since the next getMoveListObj hands out the same
// one. Returning it twice would give it to two users at once.
void MoveGen::returnMoveList(MoveList& list) {
    list.clear();
    freeLists.push_back(&list);
}

// Rewinds out to the start before writing, which discards the moves generated so far and leaves
// the king capture alone.
void MoveGen::kingCapture(Move* first, Move*& out, int from, int to) {
    out = first;
    *out++ = Move(from, to, Piece::EMPTY);
}

// True means the enemy king was hit and generation must stop. Empty squares, own pieces and
// ordinary captures all give false.
template <bool capturesOnly>
// Inlined so that out stays in a register across the whole generation.
[[gnu::always_inline]] inline bool MoveGen::addJump(Move* first, Move*& out, const Position& pos, int sq0, int to) {
    const int p = pos.squares[to];
    if (p == Piece::EMPTY) {
        if (!capturesOnly)
            *out++ = Move(sq0, to, Piece::EMPTY);
        return false;
    }
    if (Piece::isWhite(p) == pos.whiteMove)
        return false;
    if (p == (pos.whiteMove ? Piece::BKING : Piece::WKING)) {
        kingCapture(first, out, sq0, to);
        return true;
    }
    *out++ = Move(sq0, to, Piece::EMPTY);
    return false;
}

// Follows one ray from sq0, or takes a single step for the king, with the same true-means-stop
// result as addJump.
template <bool capturesOnly>
[[gnu::always_inline]] inline bool MoveGen::addDirection(Move* first, Move*& out, const Position& pos, int sq0, int dir,
                                                        bool slider) {
    if (capturesOnly && slider) {
        // Only the first piece on the ray matters.
        const int b = BitBoard::firstBlocker(bitTables, dir, sq0, pos.occupied());
        // A negative b means the ray is empty, hence no capture. Otherwise addJump tells own
        // piece, capture and king apart.
        return b >= 0 && addJump<true>(first, out, pos, sq0, b);
    }
    const bool wtm = pos.whiteMove;
    const int oppKing = wtm ? Piece::BKING : Piece::WKING;
    const int delta = BitBoard::dirDelta[dir];
    // A king gets one step at most, and none where the ray has length 0, as at the board's edge.
    // The loop therefore needs no bounds test.
    const int steps = slider ? bitTables.rayLen[dir][sq0] : std::min(bitTables.rayLen[dir][sq0], 1);
    int sq = sq0;
    for (int i = 0; i < steps; i++) {
        sq += delta;
        const int p = pos.squares[sq];
        if (p == Piece::EMPTY) {
            if (!capturesOnly)
                *out++ = Move(sq0, sq, Piece::EMPTY);
            continue;
        }
        if (Piece::isWhite(p) == wtm)
            return false;
        if (p == oppKing) {
            kingCapture(first, out, sq0, sq);
            return true;
        }
        *out++ = Move(sq0, sq, Piece::EMPTY);
        return false;
    }
    return false;
}

// The target rank alone picks the promotion colour, because White pawns move towards y = 7 and
// Black pawns towards y = 0. One promoting step yields four moves, queen first.
void MoveGen::addPawnMoves(Move*& out, int from, int to) {
    const int y = Position::getY(to);
    if (y == 7) {
        for (int p : {Piece::WQUEEN, Piece::WKNIGHT, Piece::WROOK, Piece::WBISHOP})
            *out++ = Move(from, to, p);
    } else if (y == 0) {
        for (int p : {Piece::BQUEEN, Piece::BKNIGHT, Piece::BROOK, Piece::BBISHOP})
            *out++ = Move(from, to, p);
    } else {
        *out++ = Move(from, to, Piece::EMPTY);
    }
}

// Serves both full and captures-only generation. The captures-only list also holds pushes that
// promote, but neither en passant nor castling.
template <bool capturesOnly>
MoveList& MoveGen::generate(const Position& pos) {
    MoveList& list = getMoveListObj();
    Move* const first = list.appendRoom(maxMoves);
    Move* out = first;
    auto done = [&]() -> MoveList& {
        list.setEnd(out);
        return list;
    };
    const bool wtm = pos.whiteMove;
    const int oppKing = wtm ? Piece::BKING : Piece::WKING;
    // Own pieces file by file, rank by rank: a1, a2, ..., h8.
    for (std::uint64_t own = pos.sideByFile[wtm ? 0 : 1]; own != 0; own &= own - 1) {
        // Bits in sideByFile count file first, unlike square numbers: t = 1 gives x = 0 and y = 1,
        // which is square 8 (a2), not square 1.
        const int t = std::countr_zero(own);
        const int x = t >> 3, y = t & 7;
        const int sq = Position::getSquare(x, y);
        const int p = pos.squares[sq];
        // Black codes lie 6 above the White ones, so subtracting 6 lets one set of cases serve
        // both colours.
        switch (wtm ? p : p - 6) {
        case Piece::WQUEEN:
            for (int d : orthoDirs)
                if (addDirection<capturesOnly>(first, out, pos, sq, d, true))
                    return done();
            for (int d : diagDirs)
                if (addDirection<capturesOnly>(first, out, pos, sq, d, true))
                    return done();
            break;
        case Piece::WROOK:
            for (int d : orthoDirs)
                if (addDirection<capturesOnly>(first, out, pos, sq, d, true))
                    return done();
            break;
        case Piece::WBISHOP:
            for (int d : diagDirs)
                if (addDirection<capturesOnly>(first, out, pos, sq, d, true))
                    return done();
            break;
        case Piece::WKNIGHT:
            for (int i = 0; i < knightJumps.n[sq]; i++)
                if (addJump<capturesOnly>(first, out, pos, sq, knightJumps.to[sq][i]))
                    return done();
            break;
        case Piece::WKING: {
            for (int d = 0; d < 8; d++)
                if (addDirection<capturesOnly>(first, out, pos, sq, d, false))
                    return done();
            // Castling checks the king's own square and the one it crosses for attacks; an
            // attacked landing square is left for removeIllegal to reject. The attack tests stand
            // last so that && skips them once a cheaper condition fails.
            const int k0 = wtm ? 4 : 60;
            if (capturesOnly || sq != k0)
                break;
            const int rook = wtm ? Piece::WROOK : Piece::BROOK;
            const int kBit = 1 << (wtm ? Position::H1_CASTLE : Position::H8_CASTLE);
            const int qBit = 1 << (wtm ? Position::A1_CASTLE : Position::A8_CASTLE);
            const auto& s = pos.squares;
            if ((pos.castleMask & kBit) && s[k0 + 1] == Piece::EMPTY && s[k0 + 2] == Piece::EMPTY &&
                s[k0 + 3] == rook && !sqAttacked(pos, k0) && !sqAttacked(pos, k0 + 1))
                *out++ = Move(k0, k0 + 2, Piece::EMPTY);
            // Three squares must be empty here, but b1 or b8 may be attacked because the king does
            // not cross it: White's king goes from 4 over 3 to 2, and square 1 only has to be
            // free.
            if ((pos.castleMask & qBit) && s[k0 - 1] == Piece::EMPTY && s[k0 - 2] == Piece::EMPTY &&
                s[k0 - 3] == Piece::EMPTY && s[k0 - 4] == rook && !sqAttacked(pos, k0) &&
                !sqAttacked(pos, k0 - 1))
                *out++ = Move(k0, k0 - 2, Piece::EMPTY);
            break;
        }
        case Piece::WPAWN: {
            const int d = wtm ? 1 : -1;
            const int startY = wtm ? 1 : 6;
            const int y1 = y + d;
            if (!onBoard(x, y1))
                break;  // only from hand-built boards; FEN keeps pawns off the last ranks
            const int push = Position::getSquare(x, y1);
            // Captures only: a push counts when it promotes.
            if (pos.squares[push] == Piece::EMPTY && (!capturesOnly || y1 == 0 || y1 == 7)) {
                addPawnMoves(out, sq, push);
                // Nested in the single push, so a double step needs both squares free. In
                // captures-only mode a pawn on its start rank does not get here, as its push ends
                // on y1 = 2 or 5.
                if (y == startY) {
                    const int push2 = Position::getSquare(x, y + 2 * d);
                    if (pos.squares[push2] == Piece::EMPTY)
                        addPawnMoves(out, sq, push2);
                }
            }
            // In the en passant case the victim stands beside the pawn, one rank behind the
            // target: a White pawn on 36 (e5) taking on 43 (d6) needs a Black pawn on 43 - 8 = 35
            // (d5).
            for (int dx : {-1, 1}) {
                if (!onBoard(x + dx, y1))
                    continue;
                const int to = Position::getSquare(x + dx, y1);
                const int victim = pos.squares[to];
                if (victim != Piece::EMPTY) {
                    if (Piece::isWhite(victim) == wtm)
                        continue;
                    if (victim == oppKing) {
                        kingCapture(first, out, sq, to);
                        return done();
                    }
                    addPawnMoves(out, sq, to);
                } else if (!capturesOnly && to == pos.epSquare && y1 == (wtm ? 5 : 2) &&
                           pos.squares[to - 8 * d] == (wtm ? Piece::BPAWN : Piece::WPAWN)) {
                    // Only a real double step can be taken en passant: a square left from a FEN
                    // or kept across a null move would make unMakeMove conjure up a pawn.
                    addPawnMoves(out, sq, to);
                }
            }
            break;
        }
        }
    }
    return done();
}

MoveList& MoveGen::pseudoLegalMoves(const Position& pos) {
    return generate<false>(pos);
}

MoveList& MoveGen::pseudoLegalCaptures(const Position& pos) {
    return generate<true>(pos);
}

// Tries each move on pos itself and takes it back, so pos changes during the call. The surviving
// moves keep their order and scores in a new list.
MoveList MoveGen::removeIllegal(Position& pos, const MoveList& moves) {
    MoveList legal;
    legal.reserve(moves.size());
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        // makeMove has passed the turn, while sqAttacked tests for the side to move, so the mover
        // is put back on turn for the test. The second flip must precede unMakeMove, which toggles
        // the side itself and would otherwise end with the wrong one.
        pos.setWhiteMove(!pos.whiteMove);
        const int kingSq = pos.getKingSq(pos.whiteMove);
        // A side without a king cannot leave it attacked, so its moves all pass.
        const bool ok = kingSq < 0 || !sqAttacked(pos, kingSq);
        pos.setWhiteMove(!pos.whiteMove);
        pos.unMakeMove(m, ui);
        if (ok)
            legal.push_back(m);
    }
    return legal;
}

// Tells whether the opponent of the side to move attacks square, whatever stands there. The plain
// table lookups for knights, pawns and king come before the sliders, which also need the
// occupancy.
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
    // Masking with the rook rays first avoids the line lookup when no enemy rook or queen shares a
    // rank or file with square.
    const std::uint64_t rooksQueens = (bb[wtm ? Piece::BROOK : Piece::WROOK] | bb[oQueen]) & bitTables.rookRays[square];
    if (rooksQueens != 0 && (BitBoard::rookAttacks(lineTables, square, occ) & rooksQueens))
        return true;
    const std::uint64_t bishopsQueens =
        (bb[wtm ? Piece::BBISHOP : Piece::WBISHOP] | bb[oQueen]) & bitTables.bishopRays[square];
    return bishopsQueens != 0 && (BitBoard::bishopAttacks(lineTables, square, occ) & bishopsQueens);
}

// Works out the position after m in local bitboards instead of making the move. The caller may
// pass notInCheckBefore as true only if the enemy king is not attacked yet; otherwise the shortcut
// could miss a check that already stands.
bool MoveGen::givesCheck(const Position& pos, const Move& m, bool notInCheckBefore) {
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(!wtm);
    if (kSq < 0)
        return false;
    const auto& bb = pos.pieceBB;
    // Relies on the codes of each colour running king, queen, rook, bishop, knight, pawn without
    // gaps.
    const int first = wtm ? Piece::WKING : Piece::BKING;
    const int king = first, queen = first + 1, rook = first + 2, bishop = first + 3, knight = first + 4,
              pawn = first + 5;
    const int p = pos.squares[m.from];
    // King moves and en passant bypass the shortcut, since castling also moves a rook and en
    // passant empties a square that is neither from nor to.
    if (notInCheckBefore && p != king && !(p == pawn && m.to == pos.epSquare)) {
        // Without a check already on the board, only the piece arriving on to (on a line, a
        // knight's jump or a step from the king) or a line opened through from can give one.
        const std::uint64_t lines = bitTables.queenRays[kSq];
        const std::uint64_t near = lines | bitTables.knightAttacks[kSq] | bitTables.kingZone[kSq];
        if (!(near >> m.to & 1) && !(lines >> m.from & 1))
            return false;
    }
    // A promoted pawn checks as its new piece, so the sets below are filled by placed, not by p.
    const int placed = m.promoteTo != Piece::EMPTY ? m.promoteTo : p;
    const std::uint64_t fromBit = 1ULL << m.from, toBit = 1ULL << m.to;

    // The mover's pieces and the occupancy as makeMove leaves them.
    std::uint64_t occ = (pos.occupied() & ~fromBit) | toBit;
    // Clearing from in every set saves asking which one held the mover.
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
        const int k0 = wtm ? 4 : 60;
        if (m.from == k0 && (m.to == k0 + 2 || m.to == k0 - 2)) {
            const int rookFrom = m.to == k0 + 2 ? k0 + 3 : k0 - 4;
            const int rookTo = m.to == k0 + 2 ? k0 + 1 : k0 - 1;
            // XOR with both bits moves a piece in one step. White castling to 6 gives rookFrom 7
            // and rookTo 5; castling to 2 gives 0 and 3.
            const std::uint64_t rookMove = (1ULL << rookFrom) | (1ULL << rookTo);
            occ = (occ & ~(1ULL << rookFrom)) | (1ULL << rookTo);
            // Whatever stands on the rook's square moves with it.
            const int moved = pos.squares[rookFrom];
            if (moved == rook || moved == queen)
                rooksQueens ^= rookMove;
            if (moved == bishop || moved == queen)
                bishopsQueens ^= rookMove;
            if (moved == knight)
                knights ^= rookMove;
            if (moved == pawn)
                pawns ^= rookMove;
        }
    } else if (p == pawn && m.to == pos.epSquare && std::abs(m.to - m.from) != 16) {
        // The captured pawn is not on the target square, so its own square is emptied here, which
        // can open a line to the king. Excluding a distance of 16 matches makeMove, where a double
        // step is tested before en passant.
        occ &= ~(1ULL << (wtm ? m.to - 8 : m.to + 8));
    }

    // Is the opponent's king attacked by them?
    if (rooksQueens & bitTables.rookRays[kSq])
        for (int d : orthoDirs) {
            // Looks outward from the king: the line gives check exactly when the first piece met
            // after the move is one of the mover's sliders of this kind.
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

// Gathers check data once per position, so that a move can be judged by bit tests. direct[piece]
// holds the squares from which that piece attacks the enemy king; slowFrom marks origins for which
// this is not enough.
void MoveGen::fillCheckSquares(const Position& pos, CheckSquares& cs) {
    cs = CheckSquares{};
    // Set before the early return, so a position without an enemy king counts as filled too.
    cs.filled = true;
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(!wtm);
    if (kSq < 0)
        return;
    const int first = wtm ? Piece::WKING : Piece::BKING;
    const int king = first, queen = first + 1, rook = first + 2, bishop = first + 3, knight = first + 4,
              pawn = first + 5;
    const auto& bb = pos.pieceBB;
    const std::uint64_t occ = pos.occupied();
    const std::uint64_t own = pos.colourBB[wtm ? 0 : 1];
    std::uint64_t lines[2] = {0, 0};  // rook lines, bishop lines
    for (int d = 0; d < 8; d++) {
        const int b = BitBoard::firstBlocker(bitTables, d, kSq, occ);
        // Removing the blocker's ray in the same direction cuts off what lies behind it. With the
        // king on 60 (e8) and the first piece on 36 (e5), squares 52 and 44 stay, while 28 and
        // those beyond drop out.
        lines[d & 1] |= bitTables.rays[d][kSq] & ~(b >= 0 ? bitTables.rays[d][b] : 0);
        // An own piece first on the line, with an own slider of the line's kind right behind it.
        if (b < 0 || !(own >> b & 1))
            continue;
        const std::uint64_t sliders = bb[queen] | bb[(d & 1) ? bishop : rook];
        // Searching on from b finds the second piece on the line. If that is a fitting own slider,
        // moving the piece on b away may uncover a check.
        const int behind = BitBoard::firstBlocker(bitTables, d, b, occ);
        if (behind >= 0 && (sliders >> behind & 1))
            cs.slowFrom |= 1ULL << b;
    }
    // A king can give check by castling, through the rook, which no set of target squares for the
    // king itself would show.
    cs.slowFrom |= bb[king];
    cs.direct[rook] = lines[0];
    cs.direct[bishop] = lines[1];
    cs.direct[queen] = lines[0] | lines[1];
    cs.direct[knight] = bitTables.knightAttacks[kSq];
    cs.direct[pawn] = bitTables.pawnAttackers[wtm ? 0 : 1][kSq];
}

bool MoveGen::inCheck(const Position& pos) {
    const int kingSq = pos.getKingSq(pos.whiteMove);
    return kingSq >= 0 && sqAttacked(pos, kingSq);
}

// True when the side not on turn has its king attacked, which means the move that led here was
// illegal. The two flips cancel out, in the hash key as well.
bool MoveGen::canTakeKing(Position& pos) {
    pos.setWhiteMove(!pos.whiteMove);
    const bool ret = inCheck(pos);
    pos.setWhiteMove(!pos.whiteMove);
    return ret;
}

} // namespace chess
