/*
 * Converts positions and moves to text and back. Reading a FEN fills a Position step by step, each
 * check leaning on what earlier steps have set, and malformed input ends in a ChessParseError. One
 * function spells moves for both directions: printing adds a check or mate mark to its text, while
 * parsing spells the candidate moves and compares them with the input. Functions that need the
 * mark play the move on the caller's position and take it back, which is why they want it mutable.
 */
#include "chess/board/TextIO.h"

#include <cassert>
#include <vector>

#include "chess/board/LegalMoves.h"
#include "chess/board/MoveGen.h"
#include "chess/board/StringUtil.h"

namespace chess {

namespace {

// Each space ends a field, so doubled spaces leave an empty field in between and later fields keep
// their count: "a  b " gives "a", "", "b". Only empty fields at the end are dropped.
std::vector<std::string> splitFields(const std::string& fen) {
    std::vector<std::string> fields;
    std::string cur;
    for (char c : fen) {
        if (c == ' ') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    fields.push_back(cur);
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

// K and Q lie outside A to H, so a wing letter can't be mistaken for a file letter.
bool castleLetter(char c) {
    return c == '-' || c == 'K' || c == 'Q' || c == 'k' || c == 'q' || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}

int fenPiece(char c) {
    switch (c) {
    case 'K': return Piece::WKING;
    case 'Q': return Piece::WQUEEN;
    case 'R': return Piece::WROOK;
    case 'B': return Piece::WBISHOP;
    case 'N': return Piece::WKNIGHT;
    case 'P': return Piece::WPAWN;
    case 'k': return Piece::BKING;
    case 'q': return Piece::BQUEEN;
    case 'r': return Piece::BROOK;
    case 'b': return Piece::BBISHOP;
    case 'n': return Piece::BKNIGHT;
    case 'p': return Piece::BPAWN;
    default: return -1;
    }
}

}  // namespace

// Guards the square index: readFEN can arrive here with row -1 or a column past 7. The other ends
// need no test, because its row starts at 7 and only falls, and its column never goes below 0.
void TextIO::safeSetPiece(Position& pos, int col, int row, int piece) {
    if (row < 0)
        throw ChessParseError("Too many rows");
    if (col > 7)
        throw ChessParseError("Too many columns");
    if ((piece == Piece::WPAWN || piece == Piece::BPAWN) && (row == 0 || row == 7))
        throw ChessParseError("Pawn on first/last rank");
    pos.setPiece(Position::getSquare(col, row), piece);
}

Position TextIO::readFEN(const std::string& fen, bool chess960) {
    Position pos;
    const std::vector<std::string> words = splitFields(fen);
    if (words.size() < 2)
        throw ChessParseError("Too few spaces");

    // A FEN lists the eighth rank first, so reading starts at a8 and each slash steps one rank
    // down.
    int row = 7, col = 0;
    for (char c : words[0]) {
        if (c >= '1' && c <= '8') {
            col += c - '0';
        } else if (c == '/') {
            row--;
            col = 0;
        } else {
            const int piece = fenPiece(c);
            if (piece < 0)
                throw ChessParseError("Invalid piece");
            safeSetPiece(pos, col, row, piece);
            col++;
        }
        // Guards the column count against overflow on absurdly long rows.
        if (col > 64)
            col = 64;
        // Any negative row is refused alike once a piece is placed on it, so -1 can stand for all
        // of them.
        if (row < -1)
            row = -1;
    }

    // Two spaces after the placement make this field empty, and the next line reads its first
    // character.
    if (words[1].empty())
        throw ChessParseError("Invalid side");
    pos.setWhiteMove(words[1][0] == 'w');

    // The letters name rooks, which are looked for once the kings are known.
    const std::string castleField = words.size() > 2 ? words[2] : "";
    for (char c : castleField)
        if (!castleLetter(c))
            throw ChessParseError("Invalid castling flags");

    if (words.size() > 3) {
        const std::string& ep = words[3];
        if (ep != "-") {
            if (ep.size() < 2)
                throw ChessParseError("Invalid en passant square");
            // Text that names no square, such as "z9", comes back from getSquare as -1, the value
            // for no en passant square.
            pos.setEpSquare(getSquare(ep));
        }
    }

    if (words.size() > 4)
        pos.halfMoveClock = NumberFormatError::parseInt(words[4]);
    if (words.size() > 5)
        pos.fullMoveCounter = NumberFormatError::parseInt(words[5]);

    // A Position holds one king square per side, and the castling and check steps below rely on
    // it, so the kings are counted before either runs.
    int wKings = 0, bKings = 0;
    for (int sq = 0; sq < 64; sq++) {
        if (pos.squares[sq] == Piece::WKING)
            wKings++;
        else if (pos.squares[sq] == Piece::BKING)
            bKings++;
    }
    if (wKings != 1)
        throw ChessParseError("White must have exactly one king");
    if (bKings != 1)
        throw ChessParseError("Black must have exactly one king");
    readCastling(pos, castleField, chess960);

    // The side that has just moved must not have left its king attacked. inCheck looks at the side
    // to move, so it is asked about a copy with the sides swapped, and pos keeps its own side and
    // key.
    Position flipped(pos);
    flipped.setWhiteMove(!pos.whiteMove);
    if (MoveGen::inCheck(flipped))
        throw ChessParseError("King capture possible");

    // A square no double step could have left is dropped before any move is tried on it:
    // making and unmaking a move onto a false square would change the placement.
    if (pos.epSquare != -1) {
        // With White to move and e6 (44) given, a black pawn must stand on e5 (36), with e6 and e7
        // (52) empty. The rank is tested first, which keeps ep - 8 and ep + 8 on the board.
        const int ep = pos.epSquare;
        const int y = Position::getY(ep);
        const bool plausible = pos.whiteMove
                                   ? y == 5 && pos.squares[ep - 8] == Piece::BPAWN && pos.squares[ep] == Piece::EMPTY &&
                                         pos.squares[ep + 8] == Piece::EMPTY
                                   : y == 2 && pos.squares[ep + 8] == Piece::WPAWN && pos.squares[ep] == Piece::EMPTY &&
                                         pos.squares[ep - 8] == Piece::EMPTY;
        if (!plausible)
            pos.setEpSquare(-1);
    }
    // The square counts in the key and in drawRuleEquals, so it stays only if a pawn can legally
    // capture there; otherwise equal positions would seem different. Any pawn move found is that
    // capture, because the enemy pawn occupies the square a straight push would start from.
    if (pos.epSquare != -1) {
        const int pawn = pos.whiteMove ? Piece::WPAWN : Piece::BPAWN;
        bool epValid = false;
        for (const Move& m : legalMoves(pos))
            if (m.to == pos.epSquare && pos.squares[m.from] == pawn)
                epValid = true;
        if (!epValid)
            pos.setEpSquare(-1);
    }
    return pos;
}

// Works in two stages: each letter is first resolved to a rook square and a right, then the rights
// found are turned into the Castling data and the mask. The king squares of pos must already be
// valid. An empty field or "-" gives no rights.
void TextIO::readCastling(Position& pos, const std::string& field, bool chess960) {
    // Per right, the square of its rook: K and Q name the outermost rook on that side of the
    // king, a file letter the rook on that file.
    int rookSq[4] = {-1, -1, -1, -1};
    bool fileLetters = false;
    for (const char c : field) {
        if (c == '-')
            continue;
        const bool white = c >= 'A' && c <= 'Z';
        // The first square of the side's home rank, a1 or a8; adding a file to it gives a square.
        const int rank = white ? 0 : 56;
        const int kingSq = pos.getKingSq(white);
        if (kingSq < rank || kingSq >= rank + 8)
            throw ChessParseError("Castling right without its king");
        const int rook = white ? Piece::WROOK : Piece::BROOK;
        const int kingFile = Position::getX(kingSq);
        const char letter = char(white ? c : c - 'a' + 'A');
        int sq = -1;
        bool kingSide;
        if (letter == 'K' || letter == 'Q') {
            kingSide = letter == 'K';
            // Searches from the corner towards the king and stops at the first rook. With a king
            // on e1, K tries h1, g1 and f1, and never a rook on the far side of the king.
            for (int f = kingSide ? 7 : 0; f != kingFile && sq < 0; f += kingSide ? -1 : 1)
                if (pos.squares[rank + f] == rook)
                    sq = rank + f;
        } else {
            fileLetters = true;
            const int file = letter - 'A';
            // A letter for the king's own file finds the king there, not a rook, and ends in the
            // error below.
            kingSide = file > kingFile;
            if (pos.squares[rank + file] == rook)
                sq = rank + file;
        }
        if (sq < 0)
            throw ChessParseError("Castling right without its rook");
        const int right = white ? (kingSide ? Position::H1_CASTLE : Position::A1_CASTLE)
                                : (kingSide ? Position::H8_CASTLE : Position::A8_CASTLE);
        // One rook per right: two letters for one wing must name the same rook.
        if (rookSq[right] >= 0 && rookSq[right] != sq)
            throw ChessParseError("Invalid castling flags");
        rookSq[right] = sq;
    }

    Castling castling;
    int mask = 0;
    bool standard = true;
    for (const bool white : {true, false}) {
        const int kRight = white ? Position::H1_CASTLE : Position::H8_CASTLE;
        const int qRight = white ? Position::A1_CASTLE : Position::A8_CASTLE;
        // A side without rights is left as the default Castling has it.
        if (rookSq[kRight] < 0 && rookSq[qRight] < 0)
            continue;
        const int kingSq = pos.getKingSq(white);
        // A missing wing is passed on as -1.
        castling.setSide(white, kingSq, rookSq[kRight], rookSq[qRight]);
        for (const int r : {kRight, qRight}) {
            if (rookSq[r] >= 0) {
                mask |= 1 << r;
                standard = standard && Castling::isStandardWing(r, kingSq, rookSq[r]);
            }
        }
    }
    // File letters, or a king or rook away from its usual square, switch to Chess960 even when the
    // caller did not ask for it. KQkq on the usual squares stays ordinary chess unless chess960 is
    // set.
    castling.setChess960(chess960 || fileLetters || !standard);
    pos.setCastling(castling);
    pos.setCastleMask(mask);
}

// Treats n as a number with mixed digits of base 4, 4, 6 and 10, whose product is the 960
// arrangements. For 518 the digits are 2, 1, 2 and 5: bishops on f1 and c1, queen on the third
// free square d1, knights on the free squares numbered 1 and 3, b1 and g1. Rook, king and rook
// then fill a1, e1 and h1, the usual setup.
std::string TextIO::chess960StartFEN(int n) {
    assert(n >= 0 && n < 960);
    // The usual numbering: the light-squared bishop, the dark-squared one, the queen on one of
    // the six squares left, a pair of knights among the five left, then rook, king, rook.
    char rank[8] = {};
    // Puts piece on the nth free square, counting from 0 at the a-file. nth drops only on free
    // squares, because the test for '\0' comes first.
    auto place = [&rank](int nth, char piece) {
        for (char& c : rank)
            if (c == '\0' && nth-- == 0) {
                c = piece;
                return;
            }
    };
    // Odd file indexes are light squares on the first rank and even ones dark, so the two bishops
    // can't collide.
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    place(n % 6, 'Q');
    n /= 6;
    static constexpr int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    place(knights[n][1], 'N');  // the later square first, so the earlier keeps its count
    place(knights[n][0], 'N');
    // Filling the three squares left from the a-file on puts the king between the rooks.
    for (char piece : {'R', 'K', 'R'})
        place(0, piece);

    // rank has no terminating zero, so the length must be given.
    const std::string white(rank, 8);
    std::string black = white;
    for (char& c : black)
        c = char(c - 'A' + 'a');
    // The first rook is the queen's side one and the last the king's side one, since the king
    // stands between them. For 518 the rights become "HAha", and such file letters make readFEN
    // treat the position as Chess960.
    const std::size_t queenRook = white.find('R'), kingRook = white.rfind('R');
    const std::string rights = {char('A' + kingRook), char('A' + queenRook), char('a' + kingRook),
                                char('a' + queenRook)};
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + rights + " - 0 1";
}

std::string TextIO::toFEN(const Position& pos) {
    // Indexed by piece code; the blank at 0 is never written, as empty squares are only counted.
    static constexpr char letters[] = " KQRBNPkqrbnp";
    std::string ret;
    for (int r = 7; r >= 0; r--) {
        int numEmpty = 0;
        for (int c = 0; c < 8; c++) {
            const int p = pos.getPiece(Position::getSquare(c, r));
            if (p == Piece::EMPTY) {
                numEmpty++;
                continue;
            }
            // A run of empty squares is written before the piece that ends it; a run reaching the
            // h-file is written after the loop.
            if (numEmpty > 0) {
                ret += char('0' + numEmpty);
                numEmpty = 0;
            }
            // A code outside the table would read past letters, so it throws instead.
            if (p < 1 || p >= Piece::nPieceTypes)
                throw std::logic_error("");
            ret += letters[p];
        }
        if (numEmpty > 0)
            ret += char('0' + numEmpty);
        if (r > 0)
            ret += '/';
    }
    ret += pos.whiteMove ? " w " : " b ";
    // Chess960 names each right by its rook's file, so that no rook is left to guess.
    std::string castling;
    // This order gives the customary KQkq, not the order of the bits.
    for (const int r : {Position::H1_CASTLE, Position::A1_CASTLE, Position::H8_CASTLE, Position::A8_CASTLE}) {
        if (!(pos.castleMask >> r & 1))
            continue;
        // The two white rights have the lower bit numbers.
        const bool white = r < Position::A8_CASTLE;
        const char letter = pos.isChess960() ? char('A' + Position::getX(pos.castling.wing(r).rookFrom))
                                             : (Castling::kingSide(r) ? 'K' : 'Q');
        castling += white ? letter : char(letter - 'A' + 'a');
    }
    ret += castling.empty() ? "-" : castling;
    ret += ' ';
    ret += pos.epSquare >= 0 ? squareToString(pos.epSquare) : "-";
    ret += ' ' + std::to_string(pos.halfMoveClock) + ' ' + std::to_string(pos.fullMoveCounter);
    return ret;
}

// Draws the eighth rank at the top. Each cell is four characters and a bar: black pieces carry a
// '*', and empty dark squares show dots.
std::string TextIO::asciiBoard(const Position& pos) {
    static const std::string separator = "    +----+----+----+----+----+----+----+----+\n";
    std::string ret = separator;
    for (int y = 7; y >= 0; y--) {
        ret += "    |";
        for (int x = 0; x < 8; x++) {
            ret += ' ';
            const int p = pos.getPiece(Position::getSquare(x, y));
            if (p == Piece::EMPTY) {
                ret += Position::darkSquare(x, y) ? ".. |" : "   |";
            } else {
                ret += Piece::isWhite(p) ? ' ' : '*';
                const std::string pc = pieceToChar(p);
                // pieceToChar gives nothing for a pawn, so the letter is supplied here.
                ret += pc.empty() ? "P" : pc;
                ret += " |";
            }
        }
        ret += '\n';
        ret += separator;
    }
    return ret;
}

// Gives the letter of move notation, the same for both colours. Pawns and the empty code give an
// empty string, so moveTextWithoutMark can append the result for a pawn move, or for a move
// without promotion, untested.
std::string TextIO::pieceToChar(int piece) {
    switch (piece) {
    case Piece::WKING:
    case Piece::BKING: return "K";
    case Piece::WQUEEN:
    case Piece::BQUEEN: return "Q";
    case Piece::WROOK:
    case Piece::BROOK: return "R";
    case Piece::WBISHOP:
    case Piece::BBISHOP: return "B";
    case Piece::WKNIGHT:
    case Piece::BKNIGHT: return "N";
    default: return "";
    }
}

std::string TextIO::squareToString(int square) {
    return {char('a' + Position::getX(square)), char('1' + Position::getY(square))};
}

// Reads only the first two characters and ignores what follows; shorter text or a square off the
// board gives -1.
int TextIO::getSquare(const std::string& s) {
    if (s.size() < 2)
        return -1;
    const int x = s[0] - 'a';
    const int y = s[1] - '1';
    if (x < 0 || x > 7 || y < 0 || y > 7)
        return -1;
    return Position::getSquare(x, y);
}

bool TextIO::isCapture(const Position& pos, const Move& move) {
    if (pos.castleOf(move) >= 0)
        return false;  // in Chess960 it goes to the mover's own rook
    if (pos.getPiece(move.to) != Piece::EMPTY)
        return true;
    // An en passant capture lands on an empty square, so it is recognised by a pawn of the side to
    // move reaching epSquare.
    const int pawn = pos.whiteMove ? Piece::WPAWN : Piece::BPAWN;
    return pos.getPiece(move.from) == pawn && move.to == pos.epSquare;
}

// move must belong to the side to move in pos. legal is used only for the short form of piece
// moves and must then contain move itself, since the counts below include it.
std::string TextIO::moveTextWithoutMark(const Position& pos, const Move& move, bool longForm, const MoveList& legal) {
    if (const int r = pos.castleOf(move); r >= 0)
        return Castling::kingSide(r) ? "O-O" : "O-O-O";

    std::string ret;
    const int p = pos.getPiece(move.from);
    const int x1 = Position::getX(move.from), y1 = Position::getY(move.from);
    const bool capture = isCapture(pos, move);
    ret += pieceToChar(p);
    if (longForm) {
        ret += squareToString(move.from);
        ret += capture ? 'x' : '-';
    } else if (p == (pos.whiteMove ? Piece::WPAWN : Piece::BPAWN)) {
        if (capture) {
            ret += char('a' + x1);
            ret += 'x';
        }
    } else {
        // One match is the move itself; a second means another piece of the same kind can go
        // there. Knights on b1 and f3 heading for d2 give nFile 1, so the file is enough: "Nbd2".
        // From f1 and f3, nFile is 2 and nRank 1, giving "N1d2". When neither suffices, both are
        // written.
        int n = 0, nFile = 0, nRank = 0;
        for (const Move& m : legal) {
            if (pos.getPiece(m.from) == p && m.to == move.to) {
                n++;
                if (Position::getX(m.from) == x1)
                    nFile++;
                if (Position::getY(m.from) == y1)
                    nRank++;
            }
        }
        if (n >= 2) {
            if (nFile < 2) {
                ret += char('a' + x1);
            } else if (nRank < 2) {
                ret += char('1' + y1);
            } else {
                ret += char('a' + x1);
                ret += char('1' + y1);
            }
        }
        if (capture)
            ret += 'x';
    }
    ret += squareToString(move.to);
    ret += pieceToChar(move.promoteTo);
    return ret;
}

namespace {

/** '#' when the move mates, '+' when it checks, else nothing. */
char checkMark(Position& pos, const Move& move) {
    // After makeMove the opponent is to move, so both questions below concern the opponent's king
    // and replies. Stalemate gets no mark, as the check test comes first.
    UndoInfo ui;
    pos.makeMove(move, ui);
    char mark = '\0';
    if (MoveGen::inCheck(pos))
        mark = legalMoves(pos).empty() ? '#' : '+';
    // The caller goes on using pos, so the move has to be taken back before returning.
    pos.unMakeMove(move, ui);
    return mark;
}

}  // namespace

std::string TextIO::moveToString(Position& pos, const Move& move, bool longForm) {
    // Only the short form needs the other legal moves, to tell apart pieces that share a destination.
    std::string ret = moveTextWithoutMark(pos, move, longForm, longForm ? MoveList() : legalMoves(pos));
    // A '\0' mark counts as false and adds nothing.
    if (const char mark = checkMark(pos, move))
        ret += mark;
    return ret;
}

// Removes at most one trailing mark.
std::string TextIO::normalizeMoveString(const std::string& str) {
    if (!str.empty() && (str.back() == '+' || str.back() == '#'))
        return str.substr(0, str.size() - 1);
    return str;
}

// text must come without its check mark, which is passed separately; a mark of '\0' accepts the
// move whether or not it gives check. Returns nothing when no legal move has exactly this text in
// long or short form.
std::optional<Move> TextIO::exactMatch(Position& pos, const std::string& text, char mark) {
    // Every text of a move ends with its destination, perhaps followed by a promotion letter, except
    // castling's; so only the moves to the square the text ends with are written, and only those
    // of them and of their rivals for that square are tested for legality. Generation order is the
    // legal list's order, so the first match is the one the full comparison would find first.
    thread_local MoveGen gen;
    MoveList& pseudo = gen.pseudoLegalMoves(pos);
    const MoveGen::Lease lease(gen, pseudo);
    const bool castles = startsWith(text, "O");
    for (const Move& m : pseudo) {
        const std::size_t at = text.rfind(squareToString(m.to));
        // The square may be followed by one character at most. In "e7-e8Q", e8 is found at 3, and
        // 3 + 3 is not below the length 6, so the move stays; a move to e7 is found at 0 and
        // skipped.
        if (!castles && (at == std::string::npos || at + 3 < text.size()))
            continue;
        if (!MoveGen::keepsKingSafe(pos, m))
            continue;
        MoveList rivals;
        // Gathers just the moves that moveTextWithoutMark would count in the full legal list, m
        // included, so the short text comes out the same.
        for (const Move& o : pseudo)
            if (o.to == m.to && pos.getPiece(o.from) == pos.getPiece(m.from) && MoveGen::keepsKingSafe(pos, o))
                rivals.push_back(o);
        if (text != moveTextWithoutMark(pos, m, true, rivals) && text != moveTextWithoutMark(pos, m, false, rivals))
            continue;
        // Tested last because it has to play the move.
        if (mark != '\0' && checkMark(pos, m) != mark)
            continue;
        return m;
    }
    return std::nullopt;
}

// Tries ever looser readings: the exact text, the same in lower case, then a prefix fitting one
// move only. Empty, unknown or ambiguous text gives nothing.
std::optional<Move> TextIO::stringToMove(Position& pos, const std::string& strMoveIn) {
    std::string strMove;
    // Dropping '=' makes "e8=Q" match the generated "e8Q".
    for (char c : strMoveIn)
        if (c != '=')
            strMove += c;
    if (strMove.empty())
        return std::nullopt;
    const char last = strMove.back();
    const char mark = last == '+' || last == '#' ? last : '\0';

    // The exact text as typed first: a book line or a GUI's move is almost always found here.
    if (const std::optional<Move> m = exactMatch(pos, normalizeMoveString(strMove), mark))
        return m;

    const MoveList legal = legalMoves(pos);
    MoveList moves = legal;
    // A typed mark is a condition: only moves that really give that check or mate remain, so
    // "Nf3+" finds nothing if the knight gives no check.
    if (mark != '\0') {
        MoveList kept;
        for (const Move& m : moves)
            if (checkMark(pos, m) == mark)
                kept.push_back(m);
        moves = std::move(kept);
        strMove = normalizeMoveString(strMove);
    }

    // Both texts of every move without check suffix; pass 1 compares lower-case copies.
    std::vector<std::string> texts[2];
    // Move i has its long text at 2 * i and its short one at 2 * i + 1. The texts are built
    // against legal, not the filtered moves, so a rival that gives no check still forces the
    // distinguishing file or rank.
    for (const Move& m : moves) {
        for (bool longForm : {true, false}) {
            texts[0].push_back(moveTextWithoutMark(pos, m, longForm, legal));
            texts[1].push_back(toLower(texts[0].back()));
        }
    }
    // Trying the typed case first matters for 'b': "bxc3" means the pawn capture when there is
    // one, and only otherwise can it match "Bxc3".
    const std::string targets[2] = {strMove, toLower(strMove)};

    // Exact match, then unique prefix, each first as typed and then in lower case.
    for (int pass = 0; pass < 2; pass++)
        for (std::size_t i = 0; i < moves.size(); i++)
            if (targets[pass] == texts[pass][2 * i] || targets[pass] == texts[pass][2 * i + 1])
                return moves[i];
    // From the starting position "Nf" fits only Nf3 and is accepted, while "e" fits both e3 and
    // e4.
    for (int pass = 0; pass < 2; pass++) {
        std::optional<Move> found;
        for (std::size_t i = 0; i < moves.size(); i++) {
            if (startsWith(texts[pass][2 * i], targets[pass]) || startsWith(texts[pass][2 * i + 1], targets[pass])) {
                // A second match ends the search at once; lower case would not help, since
                // whatever matches as typed also matches there.
                if (found)
                    return std::nullopt;
                found = moves[i];
            }
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

}  // namespace chess
