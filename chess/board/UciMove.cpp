/*
 * Converts between moves and coordinate text. The overloads without a position work on the squares
 * and promotion letter alone; those taking one build on them and add castling, whose written
 * destination depends on the notation in use. Reading and writing take that destination from the
 * same castling wings, so they agree as long as both are given the same chess960 flag.
 */
#include "chess/board/UciMove.h"

#include <bit>

#include "chess/board/Piece.h"
#include "chess/board/Position.h"
#include "chess/board/TextIO.h"

namespace chess {

std::string UciMove::toString(const Move& m) {
    std::string ret = TextIO::squareToString(m.from) + TextIO::squareToString(m.to);
    switch (m.promoteTo) {
    case Piece::WQUEEN:
    case Piece::BQUEEN: ret += 'q'; break;
    case Piece::WROOK:
    case Piece::BROOK: ret += 'r'; break;
    case Piece::WBISHOP:
    case Piece::BBISHOP: ret += 'b'; break;
    case Piece::WKNIGHT:
    case Piece::BKNIGHT: ret += 'n'; break;
    default: break;
    }
    return ret;
}

std::optional<Move> UciMove::fromString(const std::string& text) {
    if (text.size() != 4 && text.size() != 5)
        return std::nullopt;
    // Numbers a square as file + 8 * rank, both from zero: "e4" gives 4 + 8 * 3 = 28. Anything
    // else, capitals included, gives -1.
    auto square = [&](std::size_t i) {
        const char f = text[i];
        const char r = text[i + 1];
        if (f < 'a' || f > 'h' || r < '1' || r > '8')
            return -1;
        return (f - 'a') + 8 * (r - '1');
    };
    const int from = square(0);
    const int to = square(2);
    if (from < 0 || to < 0)
        return std::nullopt;

    int promoteTo = Piece::EMPTY;
    if (text.size() == 5) {
        const int rank = Position::getY(to);
        if (rank != 7 && rank != 0)
            return std::nullopt;
        const bool white = rank == 7;
        switch (text[4]) {
        // A trailing space means no promotion, yet it too is accepted only with a destination on
        // the first or eighth rank.
        case ' ': promoteTo = Piece::EMPTY; break;
        case 'q': promoteTo = white ? Piece::WQUEEN : Piece::BQUEEN; break;
        case 'r': promoteTo = white ? Piece::WROOK : Piece::BROOK; break;
        case 'b': promoteTo = white ? Piece::WBISHOP : Piece::BBISHOP; break;
        case 'n': promoteTo = white ? Piece::WKNIGHT : Piece::BKNIGHT; break;
        default: return std::nullopt;
        }
    }
    return Move(from, to, promoteTo);
}

std::string UciMove::toString(const Position& pos, const Move& m, bool chess960) {
    const int r = pos.castleOf(m);
    if (r < 0)
        return toString(m);
    const Castling::Wing& w = pos.castling.wing(r);
    return TextIO::squareToString(w.kingFrom) +
           TextIO::squareToString(chess960 || pos.isChess960() ? w.rookFrom : w.kingTo);
}

std::optional<Move> UciMove::fromString(const Position& pos, const std::string& text, bool chess960) {
    const std::optional<Move> m = fromString(text);
    if (!m || m->promoteTo != Piece::EMPTY || pos.getPiece(m->from) != (pos.whiteMove ? Piece::WKING : Piece::BKING))
        return m;
    // Each pass handles the lowest right still set, then clears that bit. The text's destination
    // serves only for matching; the move returned carries the wing's moveTo. With no match, the
    // text stands as an ordinary king move.
    for (int rights = pos.castleMask & Castling::sideRights(pos.whiteMove); rights != 0; rights &= rights - 1) {
        const Castling::Wing& w = pos.castling.wing(std::countr_zero(unsigned(rights)));
        if (m->from == w.kingFrom && m->to == (chess960 || pos.isChess960() ? w.rookFrom : w.kingTo))
            return Move(w.kingFrom, w.moveTo, Piece::EMPTY);
    }
    return m;
}

}  // namespace chess
