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
    /** Throws ChessParseError for a bad FEN, NumberFormatError for a clock that is no number. */
    static Position readFEN(const std::string& fen);
    static std::string toFEN(const Position& pos);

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
    /** moveToString's text before its check mark; legal holds every legal move of pos. */
    /** The legal move whose text (without its check mark) is exactly text, with that mark if given. */
    static std::optional<Move> exactMatch(Position& pos, const std::string& text, char mark);
    static std::string moveTextWithoutMark(const Position& pos, const Move& move, bool longForm, const MoveList& legal);
};

}  // namespace chess
