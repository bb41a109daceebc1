#include "chess/board/Position.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>

namespace chess {

namespace {

// The castling right a rook on the square stands for, by square.
constexpr std::array<int, 64> cornerRights = [] {
    std::array<int, 64> r{};
    r[0] = 1 << Position::A1_CASTLE;
    r[7] = 1 << Position::H1_CASTLE;
    r[56] = 1 << Position::A8_CASTLE;
    r[63] = 1 << Position::H8_CASTLE;
    return r;
}();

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
           castleMask == other.castleMask && epSquare == other.epSquare;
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

std::int64_t Position::moveRook(int src, int dst) {
    return relocate<true>(src, dst, Piece::EMPTY);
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
    constexpr int k0 = wtm ? 4 : 60, step = wtm ? 8 : -8;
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

    // Clocks from a FEN may sit at the int limit; they saturate instead of overflowing.
    const bool pawnMove = mover == Piece::WPAWN;
    if (captured != Piece::EMPTY || pawnMove)
        halfMoveClock = 0;
    else if (halfMoveClock < INT_MAX)
        halfMoveClock++;
    if (!wtm && fullMoveCounter < INT_MAX)
        fullMoveCounter++;

    // The key changes are collected here and stored once at the end.
    key ^= whiteHashKey;
    const bool kingFromHome = mover == Piece::WKING && from == k0;
    if (castleMask != 0) {
        int lost = 0;
        if (kingFromHome)
            lost = wtm ? (1 << A1_CASTLE) | (1 << H1_CASTLE) : (1 << A8_CASTLE) | (1 << H8_CASTLE);
        if (mover == Piece::WROOK)
            lost |= cornerRights[from];
        if (captured + side == Piece::BROOK)
            lost |= cornerRights[to];
        const int mask = castleMask & ~lost;
        key ^= castleHashKeys[castleMask] ^ castleHashKeys[mask];
        castleMask = mask;
    }
    if (kingFromHome) {
        if (to == k0 + 2)
            key ^= moveRook(k0 + 3, k0 + 1);
        else if (to == k0 - 2)
            key ^= moveRook(k0 - 4, k0 - 1);
    }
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

void Position::unMakeMove(const Move& move, const UndoInfo& ui) {
    // Everything comes back as it was, the key from the record instead of piece by piece.
    const int from = move.from, to = move.to;
    const bool wtm = !whiteMove;
    whiteMove = wtm;
    int p = squares[to];
    relocate<false>(to, from, ui.capturedPiece);
    castleMask = ui.castleMask;
    epSquare = ui.epSquare;
    halfMoveClock = ui.halfMoveClock;
    fullMoveCounter = ui.fullMoveCounter;
    hashKey = ui.hashKey;
    if (move.promoteTo != Piece::EMPTY) {
        p = wtm ? Piece::WPAWN : Piece::BPAWN;
        put(from, p);
    }

    const int k0 = wtm ? 4 : 60;
    if (from == k0 && p == (wtm ? Piece::WKING : Piece::BKING)) {
        if (to == k0 + 2)
            moveRook(k0 + 1, k0 + 3);
        else if (to == k0 - 2)
            moveRook(k0 - 1, k0 - 4);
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
