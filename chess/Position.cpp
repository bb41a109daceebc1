/*
 * Keeps a chess position in several parallel forms, a square array, bitboards, piece counts, king
 * squares and a hash key, and makes and takes back moves on it. Piece changes go through two
 * primitives that update all forms together, so writing to one form alone would break the others.
 * Making a move first saves in an UndoInfo what the move itself cannot tell, and undoing needs
 * that same record and move, with the latest move undone first. The hash key is updated step by
 * step going forward but copied back from the record when undoing.
 */
#include "chess/Position.h"

#include <algorithm>
#include <climits>

namespace chess {

// EMPTY is tracked like a piece, so a bare board has all 64 of its bits set. Otherwise the first
// piece placed would toggle them the wrong way. Later key updates build on the full computation
// here.
Position::Position()
    : squares{}, whiteMove(true), castleMask(0), epSquare(-1), halfMoveClock(0), fullMoveCounter(1),
      wKingSq(-1), bKingSq(-1), hashKey(0), pieceBB{}, pieceCount{}, colourBB{}, sideByFile{} {
    pieceBB[Piece::EMPTY] = ~0ULL;
    pieceCount[Piece::EMPTY] = 64;
    hashKey = computeZobristHash();
}

bool Position::equals(const Position& other) const {
    return drawRuleEquals(other) && halfMoveClock == other.halfMoveClock &&
           fullMoveCounter == other.fullMoveCounter && hashKey == other.hashKey;
}

// Leaves out both move counters, so the same setup reached at different times compares equal here
// but not in equals.
bool Position::drawRuleEquals(const Position& other) const {
    return std::equal(squares, squares + 64, other.squares) && whiteMove == other.whiteMove &&
           castleMask == other.castleMask && epSquare == other.epSquare;
}

void Position::setPiece(int square, int piece) {
    put<true>(square, piece);
}

// With key false the hash is left alone, for unMakeMove, which restores it at the end. The sets
// are toggled by XOR, so placing the piece that is already there cancels out.
template <bool key>
inline void Position::put(int square, int piece) {
    const int old = squares[square];
    if (key)
        hashKey ^= psHashKeys[old][square] ^ psHashKeys[piece][square];
    const std::uint64_t bit = 1ULL << square;
    pieceBB[old] ^= bit;
    pieceBB[piece] ^= bit;
    pieceCount[old]--;
    pieceCount[piece]++;
    const std::uint64_t fileBit = 1ULL << BitBoard::transpose(square);
    sideByFile[sideIndex[old]] ^= fileBit;
    sideByFile[sideIndex[piece]] ^= fileBit;
    colourBB[sideIndex[old]] ^= bit;
    colourBB[sideIndex[piece]] ^= bit;
    squares[square] = piece;
    // Placing a king records its square, but removing one leaves the old value standing.
    // MoveGen::sqAttacked counts on that for a king overwritten on the board.
    if (piece == Piece::WKING)
        wKingSq = square;
    else if (piece == Piece::BKING)
        bKingSq = square;
}

// Moves the piece on src to dst, replacing what stood there, and puts leave on src. makeMove
// passes EMPTY and unMakeMove the captured piece, so one call undoes a capture. The two squares
// must differ.
template <bool key>
inline void Position::relocate(int src, int dst, int leave) {
    const int p = squares[src], old = squares[dst];
    const std::uint64_t srcBit = 1ULL << src, dstBit = 1ULL << dst;
    const std::uint64_t srcFile = 1ULL << BitBoard::transpose(src), dstFile = 1ULL << BitBoard::transpose(dst);
    if (key)
        hashKey ^= psHashKeys[p][src] ^ psHashKeys[leave][src] ^ psHashKeys[old][dst] ^ psHashKeys[p][dst];
    pieceBB[p] ^= srcBit | dstBit;
    pieceBB[old] ^= dstBit;
    pieceBB[leave] ^= srcBit;
    // The moved piece keeps its count. On a quiet move old and leave are both EMPTY, and the two
    // steps cancel.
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

// From 80 half-moves on, the key also depends on the clock, so equal boards at different distances
// from the fifty-move limit are told apart. A clock of 79 gives the plain key; 100 and 120 both
// use entry 100.
std::int64_t Position::historyHash() const {
    if (halfMoveClock < 80)
        return hashKey;
    return hashKey ^ moveCntKeys[std::min(halfMoveClock, 100)];
}

// Must combine the same keys as the step-by-step updates, including those of empty squares, or the
// two would drift apart.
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

void Position::removeCastleRights(int square) {
    if (square == 0)
        setCastleMask(castleMask & ~(1 << A1_CASTLE));
    else if (square == 7)
        setCastleMask(castleMask & ~(1 << H1_CASTLE));
    else if (square == 56)
        setCastleMask(castleMask & ~(1 << A8_CASTLE));
    else if (square == 63)
        setCastleMask(castleMask & ~(1 << H8_CASTLE));
}

void Position::makeMove(const Move& move, UndoInfo& ui) {
    const bool wtm = whiteMove;
    const int king = wtm ? Piece::WKING : Piece::BKING;
    const int rook = wtm ? Piece::WROOK : Piece::BROOK;
    const int pawn = wtm ? Piece::WPAWN : Piece::BPAWN;
    const int oppRook = wtm ? Piece::BROOK : Piece::WROOK;
    const int k0 = wtm ? 4 : 60;

    // For en passant this is EMPTY, as the victim stands elsewhere; unMakeMove detects that case
    // by the target square.
    ui.capturedPiece = squares[move.to];
    ui.castleMask = castleMask;
    ui.epSquare = epSquare;
    ui.halfMoveClock = halfMoveClock;
    ui.fullMoveCounter = fullMoveCounter;
    ui.hashKey = hashKey;

    // Clocks from a FEN may sit at the int limit; they saturate instead of overflowing.
    const int p = squares[move.from];
    if (ui.capturedPiece != Piece::EMPTY || p == pawn)
        halfMoveClock = 0;
    else if (halfMoveClock < INT_MAX)
        halfMoveClock++;
    if (!wtm && fullMoveCounter < INT_MAX)
        fullMoveCounter++;

    if (move.from == k0 && p == king) {
        if (move.to == k0 + 2) {
            setPiece(k0 + 1, squares[k0 + 3]);
            setPiece(k0 + 3, Piece::EMPTY);
        } else if (move.to == k0 - 2) {
            setPiece(k0 - 1, squares[k0 - 4]);
            setPiece(k0 - 4, Piece::EMPTY);
        }
        const int bits = wtm ? (1 << A1_CASTLE) | (1 << H1_CASTLE) : (1 << A8_CASTLE) | (1 << H8_CASTLE);
        setCastleMask(castleMask & ~bits);
    }

    if (p == rook)
        removeCastleRights(move.from);
    // The target still holds the captured piece, because relocate runs later. A White rook going
    // from 0 to 56 and taking a rook there clears both the A1 and the A8 right.
    if (squares[move.to] == oppRook)
        removeCastleRights(move.to);

    // Kept because the en passant test below needs the old square after it has been cleared.
    const int prevEpSquare = epSquare;
    setEpSquare(-1);

    if (p == pawn) {
        // A double step sets the en passant square only when an enemy pawn could use it.
        const int oppPawn = wtm ? Piece::BPAWN : Piece::WPAWN;
        const int step = wtm ? 8 : -8;
        // For 12 to 28 (e2-e4) the step is 8 and the difference 16, so a Black pawn on 27 or 29
        // sets square 20. The file tests stop the neighbour lookup from wrapping to another rank.
        if (move.to - move.from == 2 * step) {
            const int x = getX(move.to);
            if ((x > 0 && squares[move.to - 1] == oppPawn) || (x < 7 && squares[move.to + 1] == oppPawn))
                setEpSquare(move.from + step);
        } else if (move.to == prevEpSquare) {
            setPiece(move.to - step, Piece::EMPTY);
        }
    }

    relocate<true>(move.from, move.to, Piece::EMPTY);
    if (move.promoteTo != Piece::EMPTY)
        setPiece(move.to, move.promoteTo);
    setWhiteMove(!wtm);
}

void Position::unMakeMove(const Move& move, const UndoInfo& ui) {
    // Everything comes back as it was, the key from the record instead of piece by piece.
    whiteMove = !whiteMove;
    const bool wtm = whiteMove;
    // After a promotion this is the new piece, until the branch below turns it back into a pawn.
    int p = squares[move.to];
    relocate<false>(move.to, move.from, ui.capturedPiece);
    castleMask = ui.castleMask;
    epSquare = ui.epSquare;
    halfMoveClock = ui.halfMoveClock;
    if (move.promoteTo != Piece::EMPTY) {
        p = wtm ? Piece::WPAWN : Piece::BPAWN;
        put<false>(move.from, p);
    }
    fullMoveCounter = ui.fullMoveCounter;

    const int k0 = wtm ? 4 : 60;
    if (move.from == k0 && p == (wtm ? Piece::WKING : Piece::BKING)) {
        if (move.to == k0 + 2)
            relocate<false>(k0 + 1, k0 + 3, Piece::EMPTY);
        else if (move.to == k0 - 2)
            relocate<false>(k0 - 1, k0 - 4, Piece::EMPTY);
    }
    // Works only after epSquare has been restored and p reset. The victim returns one rank behind
    // the target: for a White capture on 43, a Black pawn on 35.
    if (move.to == epSquare) {
        if (p == Piece::WPAWN)
            put<false>(move.to - 8, Piece::BPAWN);
        else if (p == Piece::BPAWN)
            put<false>(move.to + 8, Piece::WPAWN);
    }
    hashKey = ui.hashKey;
}

} // namespace chess
