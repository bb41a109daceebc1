#pragma once

#include <cstdint>

#include "chess/board/BitBoard.h"
#include "chess/board/Castling.h"
#include "chess/board/Move.h"
#include "chess/board/Piece.h"
#include "chess/board/UndoInfo.h"
#include "chess/board/ZobristKeys.h"

namespace chess {

/**
 * The board: 64 squares, side to move, castling rights, en passant square,
 * clocks, king squares and the Zobrist key kept exact by every setter.
 * Fields are public for reading; change them through the setters (only the
 * FEN reader writes the clocks directly).
 */
class Position {
public:
    enum CastleBits { A1_CASTLE = 0, H1_CASTLE = 1, A8_CASTLE = 2, H8_CASTLE = 3 };

    int squares[64];
    bool whiteMove;
    int castleMask;
    int epSquare;
    int halfMoveClock;
    int fullMoveCounter;
    int wKingSq, bKingSq;
    std::int64_t hashKey;
    // Where the rights' kings and rooks start and go, and whether this is Chess960; the FEN
    // reader sets it, and it stays for the game.
    Castling castling;

    // Derived square sets, kept by setPiece; they answer the board's questions faster.
    std::uint64_t pieceBB[Piece::nPieceTypes];  // squares of each code; [EMPTY] = empty squares
    int pieceCount[Piece::nPieceTypes];         // popcounts of pieceBB, kept without a popcount instruction
    std::uint64_t colourBB[3];                  // white, black (and unused) pieces
    std::uint64_t sideByFile[3];                // white, black (and unused) pieces, bit x * 8 + y:
                                                // ascending bits visit a1, a2, ..., h8 as generation does

    // Construction and identity
    Position();
    bool equals(const Position& other) const;
    bool operator==(const Position& other) const { return equals(other); }
    int hashCode() const { return int(hashKey); }
    /** Same placement, side, castling and en passant; the clocks do not count. */
    bool drawRuleEquals(const Position& other) const;

    // Squares
    static constexpr int getSquare(int x, int y) { return x + 8 * y; }
    static constexpr int getX(int square) { return square & 7; }
    static constexpr int getY(int square) { return square >> 3; }
    static constexpr bool darkSquare(int x, int y) { return (x & 1) == (y & 1); }

    // State, each setter keeping the key exact
    void setPiece(int square, int piece);
    void setWhiteMove(bool white);
    void setCastleMask(int mask);
    void setEpSquare(int square);
    int nPieces(int piece) const { return pieceCount[piece]; }
    std::uint64_t occupied() const { return ~pieceBB[Piece::EMPTY]; }

    // Castling
    /** Sets where castling's kings and rooks start, and how castling is written; the key does not change. */
    void setCastling(const Castling& c) { castling = c; }
    bool isChess960() const { return castling.isChess960(); }
    /** The right that move, of the side to move, castles with, or -1. */
    int castleOf(const Move& move) const {
        const int rights = castleMask & Castling::sideRights(whiteMove);
        if (rights == 0 || squares[move.from] != (whiteMove ? Piece::WKING : Piece::BKING))
            return -1;
        return castling.rightOf(rights, move.from, move.to);
    }
    bool a1Castle() const { return (castleMask & (1 << A1_CASTLE)) != 0; }
    bool h1Castle() const { return (castleMask & (1 << H1_CASTLE)) != 0; }
    bool a8Castle() const { return (castleMask & (1 << A8_CASTLE)) != 0; }
    bool h8Castle() const { return (castleMask & (1 << H8_CASTLE)) != 0; }

    // Hash keys
    std::int64_t zobristHash() const { return hashKey; }
    /** The key for repetition and table lookups: near the fifty-move limit the clock counts too. */
    std::int64_t historyHash() const {
        if (halfMoveClock < 80)
            return hashKey;
        return hashKey ^ moveCntKeys[halfMoveClock < 100 ? halfMoveClock : 100];
    }
    std::int64_t computeZobristHash() const;
    /** Whether the square sets, counts, king squares and key agree with the squares; for debug checks. */
    bool isConsistent() const;

    /**
     * The key after move, for prefetching the child's table entry before the move is made: the
     * pieces, side and a cleared en passant square are followed; castling rights, a new en
     * passant square and the clock's part of historyHash are not, as those moves are few.
     */
    std::int64_t keyAfter(const Move& move) const {
        const int p = squares[move.from];
        std::int64_t key = hashKey ^ whiteHashKey ^ psHashKeys[p][move.from] ^ psHashKeys[Piece::EMPTY][move.from] ^
                           psHashKeys[squares[move.to]][move.to] ^ psHashKeys[p][move.to];
        if (epSquare >= 0)
            key ^= epKey(epSquare) ^ epHashKeys[0];
        return key;
    }

    // Making and unmaking moves
    void makeMove(const Move& move, UndoInfo& ui);
    void unMakeMove(const Move& move, const UndoInfo& ui);

    // Accessors
    int getPiece(int square) const { return squares[square]; }
    bool isWhiteMove() const { return whiteMove; }
    int getCastleMask() const { return castleMask; }
    int getEpSquare() const { return epSquare; }
    int getKingSq(bool white) const { return white ? wKingSq : bKingSq; }

    // Key tables
    static constexpr const auto& psHashKeys = zobristKeys.psHashKeys;
    static constexpr const std::int64_t& whiteHashKey = zobristKeys.whiteHashKey;
    static constexpr const auto& castleHashKeys = zobristKeys.castleHashKeys;
    static constexpr const auto& epHashKeys = zobristKeys.epHashKeys;
    static constexpr const auto& moveCntKeys = zobristKeys.moveCntKeys;
    static constexpr std::int64_t getRandomHashVal(int n) { return ZobristKeys::getRandomHashVal(n); }

private:
    /**
     * The piece on src goes to dst, over whatever stood there, and leave is put on src:
     * setPiece(dst, piece on src) then setPiece(src, leave), in one pass. The key is
     * left alone; with withKey the change to it is returned for the caller to apply.
     */
    template <bool withKey>
    std::int64_t relocate(int src, int dst, int leave);
    /** setPiece without the key; the caller keeps the key itself. */
    void put(int square, int piece);
    /** Castling with the right, for the side to move: makeMove's rare path, done whole. */
    [[gnu::noinline]] void castle(int right, UndoInfo& ui, std::int64_t key);
    [[gnu::noinline]] void uncastle(int right);
    /** The half-move clock restarts or grows, the move counter grows after Black's move. */
    void tickClocks(bool reset, bool blackMoved);
    /** makeMove for one side to move, so that what depends on the side is fixed. */
    template <bool wtm>
    void makeMoveAs(const Move& move, UndoInfo& ui);
    // A promotion or an en passant victim, kept out of line so the common path stays small;
    // it returns the key change instead of applying it.
    [[gnu::noinline]] std::int64_t replace(int square, int piece);
    static constexpr int sideIndex[Piece::nPieceTypes] = {2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    static constexpr std::int64_t epKey(int epSquare) { return epHashKeys[epSquare < 0 ? 0 : getX(epSquare) + 1]; }
};

}  // namespace chess
