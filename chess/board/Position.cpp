#include "chess/board/Position.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>

namespace chess {

namespace {

// A square's bit on the board and in the file-major order, looked up instead of shifted.
struct SquareBits {
    std::uint64_t bit, fileBit;
};
constexpr std::array<SquareBits, 64> squareBits = [] {
    std::array<SquareBits, 64> b{};
    for (int sq = 0; sq < 64; sq++)
        b[sq] = {1ULL << sq, 1ULL << BitBoard::transpose(sq)};
    return b;
}();

}  // namespace

Position::Position()
    : squares{}, whiteMove(true), castleMask(0), epSquare(-1), halfMoveClock(0), fullMoveCounter(1), wKingSq(-1),
      bKingSq(-1), hashKey(0), pieceBB{}, pieceCount{}, colourBB{}, sideByFile{} {
    pieceBB[Piece::EMPTY] = ~0ULL;
    pieceCount[Piece::EMPTY] = 64;
    hashKey = computeZobristHash();
}

bool Position::equals(const Position& other) const {
    return drawRuleEquals(other) && halfMoveClock == other.halfMoveClock && fullMoveCounter == other.fullMoveCounter &&
           hashKey == other.hashKey;
}

bool Position::drawRuleEquals(const Position& other) const {
    return std::equal(squares, squares + 64, other.squares) && whiteMove == other.whiteMove &&
           castleMask == other.castleMask && epSquare == other.epSquare && castling.sameFor(other.castling, castleMask);
}

void Position::setPiece(int square, int piece) {
    hashKey ^= psHashKeys[squares[square]][square] ^ psHashKeys[piece][square];
    put(square, piece);
}

inline void Position::put(int square, int piece) {
    const int old = squares[square];
    const std::uint64_t bit = squareBits[square].bit;
    pieceBB[old] ^= bit;
    pieceBB[piece] ^= bit;
    pieceCount[old]--;
    pieceCount[piece]++;
    const std::uint64_t fileBit = squareBits[square].fileBit;
    sideByFile[sideIndex[old]] ^= fileBit;
    sideByFile[sideIndex[piece]] ^= fileBit;
    colourBB[sideIndex[old]] ^= bit;
    colourBB[sideIndex[piece]] ^= bit;
    squares[square] = piece;
    if (piece == Piece::WKING)
        wKingSq = square;
    else if (piece == Piece::BKING)
        bKingSq = square;
}

template <bool withKey>
inline std::int64_t Position::relocate(int src, int dst, int leave) {
    const int p = squares[src], old = squares[dst];
    const std::uint64_t srcBit = squareBits[src].bit, dstBit = squareBits[dst].bit;
    const std::uint64_t srcFile = squareBits[src].fileBit, dstFile = squareBits[dst].fileBit;
    pieceBB[p] ^= srcBit | dstBit;
    pieceBB[old] ^= dstBit;
    pieceBB[leave] ^= srcBit;
    pieceCount[old]--;
    pieceCount[leave]++;
    const int side = sideIndex[p], oldSide = sideIndex[old], leaveSide = sideIndex[leave];
    colourBB[side] ^= srcBit | dstBit;
    colourBB[oldSide] ^= dstBit;
    colourBB[leaveSide] ^= srcBit;
    sideByFile[side] ^= srcFile | dstFile;
    sideByFile[oldSide] ^= dstFile;
    sideByFile[leaveSide] ^= srcFile;
    squares[dst] = p;
    squares[src] = leave;
    if (p == Piece::WKING)
        wKingSq = dst;
    else if (p == Piece::BKING)
        bKingSq = dst;
    if (leave == Piece::WKING)
        wKingSq = src;
    else if (leave == Piece::BKING)
        bKingSq = src;
    if (!withKey)
        return 0;
    return psHashKeys[p][src] ^ psHashKeys[leave][src] ^ psHashKeys[old][dst] ^ psHashKeys[p][dst];
}

std::int64_t Position::replace(int square, int piece) {
    const std::int64_t change = psHashKeys[squares[square]][square] ^ psHashKeys[piece][square];
    put(square, piece);
    return change;
}

void Position::setWhiteMove(bool white) {
    if (white != whiteMove) {
        hashKey ^= whiteHashKey;
        whiteMove = white;
    }
}

void Position::setCastleMask(int mask) {
    hashKey ^= castleHashKeys[castleMask] ^ castleHashKeys[mask];
    castleMask = mask;
}

void Position::setEpSquare(int square) {
    if (square != epSquare) {
        hashKey ^= epKey(epSquare) ^ epKey(square);
        epSquare = square;
    }
}

std::int64_t Position::computeZobristHash() const {
    std::int64_t key = 0;
    for (int sq = 0; sq < 64; sq++)
        key ^= psHashKeys[squares[sq]][sq];
    if (whiteMove)
        key ^= whiteHashKey;
    key ^= castleHashKeys[castleMask];
    key ^= epKey(epSquare);
    return key;
}

bool Position::isConsistent() const {
    std::uint64_t sets[Piece::nPieceTypes] = {};
    int counts[Piece::nPieceTypes] = {};
    std::uint64_t colours[3] = {}, byFile[3] = {};
    for (int sq = 0; sq < 64; sq++) {
        const int p = squares[sq];
        if (p < 0 || p >= Piece::nPieceTypes)
            return false;
        sets[p] |= 1ULL << sq;
        counts[p]++;
        colours[sideIndex[p]] |= 1ULL << sq;
        byFile[sideIndex[p]] |= 1ULL << BitBoard::transpose(sq);
    }
    // A king square records where a king of the colour last landed; on a board built square by
    // square, with a second king taken since, that square may hold another piece now.
    auto kingOk = [](int sq) { return sq >= -1 && sq < 64; };
    return std::equal(sets, sets + Piece::nPieceTypes, pieceBB) &&
           std::equal(counts, counts + Piece::nPieceTypes, pieceCount) && std::equal(colours, colours + 2, colourBB) &&
           std::equal(byFile, byFile + 2, sideByFile) && kingOk(wKingSq) && kingOk(bKingSq) &&
           hashKey == computeZobristHash();
}

void Position::makeMove(const Move& move, UndoInfo& ui) {
    // One test of the side instead of one in each step that depends on it.
    if (whiteMove)
        makeMoveAs<true>(move, ui);
    else
        makeMoveAs<false>(move, ui);
}

template <bool wtm>
[[gnu::always_inline]] inline void Position::makeMoveAs(const Move& move, UndoInfo& ui) {
    constexpr int side = wtm ? 0 : Piece::BKING - Piece::WKING;  // black codes are white ones + 6
    constexpr int step = wtm ? 8 : -8;
    const int from = move.from, to = move.to;
    const int p = squares[from];
    const int mover = p - side;  // the white code of p when p is the mover's piece
    const int captured = squares[to];
    const int prevEp = epSquare;
    std::int64_t key = hashKey;

    ui.capturedPiece = captured;
    ui.castleMask = castleMask;
    ui.epSquare = prevEp;
    ui.halfMoveClock = halfMoveClock;
    ui.fullMoveCounter = fullMoveCounter;
    ui.hashKey = key;

    // The key changes are collected here and stored once at the end.
    key ^= whiteHashKey;
    const bool pawnMove = mover == Piece::WPAWN;
    if (castleMask != 0) {
        int lost = 0;
        if (mover == Piece::WKING) {
            // A king that still has a right stands on its start square.
            const int r = castling.rightOf(castleMask & Castling::sideRights(wtm), from, to);
            if (r >= 0) {
                castle(r, ui, key);
                return;
            }
            lost = Castling::sideRights(wtm);
        }
        if (mover == Piece::WROOK)
            lost |= castling.rookRights(from);
        if (captured + side == Piece::BROOK)
            lost |= castling.rookRights(to);
        const int mask = castleMask & ~lost;
        key ^= castleHashKeys[castleMask] ^ castleHashKeys[mask];
        castleMask = mask;
    }
    tickClocks(captured != Piece::EMPTY || pawnMove, !wtm);
    if (prevEp != -1) {
        key ^= epKey(prevEp) ^ epHashKeys[0];
        epSquare = -1;
    }

    if (pawnMove) {
        // A double step sets the en passant square only when an enemy pawn could use it.
        if (to - from == 2 * step) {
            const int x = getX(to);
            constexpr int oppPawn = Piece::BPAWN - side;
            if ((x > 0 && squares[to - 1] == oppPawn) || (x < 7 && squares[to + 1] == oppPawn)) {
                epSquare = from + step;
                key ^= epHashKeys[0] ^ epHashKeys[x + 1];
            }
        } else if (to == prevEp) {
            key ^= replace(to - step, Piece::EMPTY);
        }
    }

    key ^= relocate<true>(from, to, Piece::EMPTY);
    if (move.promoteTo != Piece::EMPTY)
        key ^= replace(to, move.promoteTo);
    whiteMove = !wtm;
    hashKey = key;
    assert(isConsistent());
}

inline void Position::tickClocks(bool reset, bool blackMoved) {
    // Clocks from a FEN may sit at the int limit; they saturate instead of overflowing.
    if (reset)
        halfMoveClock = 0;
    else if (halfMoveClock < INT_MAX)
        halfMoveClock++;
    if (blackMoved && fullMoveCounter < INT_MAX)
        fullMoveCounter++;
}

void Position::castle(int right, UndoInfo& ui, std::int64_t key) {
    const Castling::Wing& w = castling.wing(right);
    const bool white = whiteMove;
    const int king = white ? Piece::WKING : Piece::BKING, rook = white ? Piece::WROOK : Piece::BROOK;
    assert(squares[w.kingFrom] == king && squares[w.rookFrom] == rook);
    // In Chess960 the move's destination holds the mover's own rook, which is no capture.
    ui.capturedPiece = Piece::EMPTY;
    tickClocks(false, !white);
    const int mask = castleMask & ~Castling::sideRights(white);
    key ^= castleHashKeys[castleMask] ^ castleHashKeys[mask];
    castleMask = mask;
    if (epSquare != -1) {
        key ^= epKey(epSquare) ^ epHashKeys[0];
        epSquare = -1;
    }
    // Both leave first: either may land where the other stood.
    key ^= replace(w.kingFrom, Piece::EMPTY) ^ replace(w.rookFrom, Piece::EMPTY);
    key ^= replace(w.kingTo, king) ^ replace(w.rookTo, rook);
    whiteMove = !white;
    hashKey = key;
    assert(isConsistent());
}

void Position::uncastle(int right) {
    const Castling::Wing& w = castling.wing(right);
    const bool white = whiteMove;
    put(w.kingTo, Piece::EMPTY);
    put(w.rookTo, Piece::EMPTY);
    put(w.kingFrom, white ? Piece::WKING : Piece::BKING);
    put(w.rookFrom, white ? Piece::WROOK : Piece::BROOK);
}

void Position::unMakeMove(const Move& move, const UndoInfo& ui) {
    // Everything comes back as it was, the key from the record instead of piece by piece.
    const int from = move.from, to = move.to;
    const bool wtm = !whiteMove;
    whiteMove = wtm;
    castleMask = ui.castleMask;
    epSquare = ui.epSquare;
    halfMoveClock = ui.halfMoveClock;
    fullMoveCounter = ui.fullMoveCounter;
    hashKey = ui.hashKey;
    if (from == castling.kingStart(wtm) && ui.castleMask != 0) {
        // Only the king makes a castling move, from its start square, and only with the right.
        const int r = castling.rightOf(ui.castleMask & Castling::sideRights(wtm), from, to);
        if (r >= 0 && squares[castling.wing(r).kingTo] == (wtm ? Piece::WKING : Piece::BKING)) {
            uncastle(r);
            assert(isConsistent());
            return;
        }
    }
    int p = squares[to];
    relocate<false>(to, from, ui.capturedPiece);
    if (move.promoteTo != Piece::EMPTY) {
        p = wtm ? Piece::WPAWN : Piece::BPAWN;
        put(from, p);
    }
    if (to == epSquare) {
        if (p == Piece::WPAWN)
            put(to - 8, Piece::BPAWN);
        else if (p == Piece::BPAWN)
            put(to + 8, Piece::WPAWN);
    }
    assert(isConsistent());
}

}  // namespace chess
