#pragma once

#include <optional>
#include <string>

#include "chess/board/ChessParseError.h"
#include "chess/board/Move.h"
#include "chess/board/NumberFormatError.h"
#include "chess/board/Position.h"

namespace chess {

/** Text forms of positions, squares, pieces and moves. Stateless. */
class TextIO {
public:
    static constexpr const char* startPosFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

    // FEN in and out
    /**
     * Throws ChessParseError for a bad FEN, NumberFormatError for a clock that is no number.
     * The castling field may be X-FEN (KQkq for the outermost rooks, a file letter for an inner
     * one) or Shredder-FEN (the rooks' files, HAha). The position is a Chess960 one, with
     * castling written as king takes rook, when chess960 is asked for, when the field names
     * files, or when a right's king or rook does not stand where standard chess has it.
     */
    static Position readFEN(const std::string& fen, bool chess960 = false);
    /** Castling rights as KQkq, or in Chess960 as the rooks' files (HAha). */
    static std::string toFEN(const Position& pos);
    /** The FEN of Chess960 start position n (0..959, 518 being standard chess's), rights as the rooks' files. */
    static std::string chess960StartFEN(int n);

    // Board, squares and pieces
    static std::string asciiBoard(const Position& pos);
    /** K, Q, R, B or N for either colour; empty for pawns and anything else. */
    static std::string pieceToChar(int piece);
    static std::string squareToString(int square);
    /** The square named by the first two characters, or -1. */
    static int getSquare(const std::string& s);

    // Moves
    /** SAN, or the long form (Ng1-f3); pos is restored before returning. */
    static std::string moveToString(Position& pos, const Move& move, bool longForm);
    /** The one legal move the text names, or nothing; pos is restored before returning. */
    static std::optional<Move> stringToMove(Position& pos, const std::string& strMove);
    static bool isCapture(const Position& pos, const Move& move);
    /** Drops one trailing '+' or '#'. */
    static std::string normalizeMoveString(const std::string& str);

private:
    static void safeSetPiece(Position& pos, int col, int row, int piece);
    /** Sets the rights of a castling field and where their kings and rooks stand. */
    static void readCastling(Position& pos, const std::string& field, bool chess960);
    /** moveToString's text before its check mark; legal holds every legal move of pos. */
    /** The legal move whose text (without its check mark) is exactly text, with that mark if given. */
    static std::optional<Move> exactMatch(Position& pos, const std::string& text, char mark);
    static std::string moveTextWithoutMark(const Position& pos, const Move& move, bool longForm, const MoveList& legal);
};

}  // namespace chess
