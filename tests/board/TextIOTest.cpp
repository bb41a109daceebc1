/*
 * Checks the conversion between text and the board: positions in FEN, squares, the board diagram
 * and moves. Small helpers read a position, run one conversion and confirm that the board came
 * back unchanged, which lets the tests be tables of input and expected result. The last test
 * closes the circle by writing legal moves as text and reading them back. Rejected positions are
 * recognised by the exact message of the exception, rejected moves by an empty optional.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::mv;

namespace {

// Returns the parser's message, or an empty string when the position is accepted, so an empty
// message in the table below means that no error is expected.
std::string readError(const std::string& fen) {
    try {
        TextIO::readFEN(fen);
    } catch (const ChessParseError& e) {
        return e.what();
    }
    return "";
}

// The board is passed on as a mutable object, so the comparison makes sure that any moves tried on
// it while writing the text were taken back. EXPECT is used because ASSERT cannot appear in a
// function that returns a value.
std::string san(const std::string& fen, const Move& m, bool longForm = false) {
    Position pos = TextIO::readFEN(fen);
    const Position before(pos);
    const std::string s = TextIO::moveToString(pos, m, longForm);
    EXPECT_TRUE(pos.equals(before));
    return s;
}

std::optional<Move> parse(const std::string& fen, const std::string& text) {
    Position pos = TextIO::readFEN(fen);
    const Position before(pos);
    auto m = TextIO::stringToMove(pos, text);
    // The board must be intact whether or not the text named a move.
    EXPECT_TRUE(pos.equals(before));
    return m;
}

}  // namespace

TEST(TextIOTest, StartPositionRoundTrip) {
    const Position pos = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_EQ(pos.castleMask, 15);
    EXPECT_EQ(pos.epSquare, -1);
    EXPECT_EQ(pos.halfMoveClock, 0);
    EXPECT_EQ(pos.fullMoveCounter, 1);
    EXPECT_EQ(TextIO::toFEN(pos), TextIO::startPosFEN);
}

TEST(TextIOTest, TwoFieldFen) {
    const Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w");
    // Fields left out are filled in as no castling, no en passant square, clock 0 and move 1.
    EXPECT_EQ(TextIO::toFEN(pos), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}

TEST(TextIOTest, FenErrors) {
    // Near misses stand side by side. A piece on a ninth file is an error, but a digit running
    // past the eighth is accepted; the digit 0 is not a valid piece; a doubled space leaves the
    // side field empty. In the last case White is to move while the rook on e1 already attacks the
    // king on e8.
    const std::pair<const char*, const char*> cases[] = {
        {"8/8/8/8/8/8/8/8", "Too few spaces"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", ""},
        {"4k3/8/8/8/8/8/8/4K2X w", "Invalid piece"},
        {"4k3/8/8/8/8/8/8/4K203 w", "Invalid piece"},
        {"4k3/8/8/8/8/8/8/4K3/p7 w", "Too many rows"},
        {"4k3/8/8/8/8/8/8/RNBQKBNRR w", "Too many columns"},
        {"4k3/8/8/8/8/8/8/RNBQKBNR1 w", ""},
        {"P3k3/8/8/8/8/8/8/4K3 w", "Pawn on first/last rank"},
        {"4k3/8/8/8/8/8/8/p3K3 w", "Pawn on first/last rank"},
        {"4k3/8/8/8/8/8/8/4K3  w", "Invalid side"},
        {"4k3/8/8/8/8/8/8/4K3 w KX", "Invalid castling flags"},
        {"4k3/8/8/8/8/8/8/4K3 w KI", "Invalid castling flags"},
        {"4k3/8/8/8/8/8/8/4KR1R w HF", "Invalid castling flags"},  // two rooks for one right
        {"4k3/8/8/8/8/8/4K3/7R w K", "Castling right without its king"},
        {"4k3/8/8/8/8/8/8/4K2B w K", "Castling right without its rook"},
        {"4k3/8/8/8/8/8/8/R3K3 w K", "Castling right without its rook"},
        {"4k3/8/8/8/8/8/8/R3K3 w C", "Castling right without its rook"},
        {"4k3/8/8/8/8/8/8/R3K3 w E", "Castling right without its rook"},
        {"8/8/8/8/8/8/8/R3K3 w Q", "Black must have exactly one king"},
        {"4k3/8/8/8/8/8/8/4K3 w - e", "Invalid en passant square"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "White must have exactly one king"},
        {"8/8/8/8/8/8/8/3KK3 w - - 0 1", "White must have exactly one king"},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", "Black must have exactly one king"},
        {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", ""},
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "King capture possible"},
    };
    for (const auto& [fen, msg] : cases)
        EXPECT_EQ(readError(fen), msg) << fen;
}

TEST(TextIOTest, FenFields) {
    // A side other than w reads as Black instead of failing.
    EXPECT_FALSE(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 x").whiteMove);
    // The dash between the letters is skipped: K gives 2 and q gives 4, together 6.
    EXPECT_EQ(TextIO::readFEN("r3k3/8/8/8/8/8/8/4K2R w K-q").castleMask, 6);
    // Two characters that name no square mean no en passant square, whereas a single character is
    // an error in the table above.
    EXPECT_EQ(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - z9").epSquare, -1);
    // e3 is kept only when a pawn can really capture there.
    EXPECT_EQ(TextIO::toFEN(TextIO::readFEN("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1")), "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
    // The pawn on d4 can capture on e3, which is 4 + 2 * 8 = 20, so the square is kept.
    EXPECT_EQ(TextIO::readFEN("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1").epSquare, 20);
    EXPECT_EQ(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - -5 7").halfMoveClock, -5);
    EXPECT_THROW(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - ab 1"), NumberFormatError);
    // The number does not fit in an int, and this raises the same error as letters do.
    EXPECT_THROW(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999"), NumberFormatError);
}

TEST(TextIOTest, SquaresPiecesAndBoard) {
    // Squares count along the ranks from a1: e4 is 4 + 3 * 8 = 28. Files beyond h and capital
    // letters give -1.
    EXPECT_EQ(TextIO::getSquare("e4"), 28);
    EXPECT_EQ(TextIO::getSquare("i1"), -1);
    EXPECT_EQ(TextIO::getSquare("E4"), -1);
    EXPECT_EQ(TextIO::squareToString(63), "h8");
    EXPECT_EQ(TextIO::pieceToChar(Piece::WPAWN), "");
    EXPECT_EQ(TextIO::pieceToChar(Piece::BKNIGHT), "N");

    const std::string sep = "    +----+----+----+----+----+----+----+----+\n";
    // Rank 8 comes first, a star marks black pieces, and two dots mark empty dark squares.
    const std::string expected =
        sep + "    | *R | *N | *B | *Q | *K | *B | *N | *R |\n" + sep +
        "    | *P | *P | *P | *P | *P | *P | *P | *P |\n" + sep + "    |    | .. |    | .. |    | .. |    | .. |\n" +
        sep + "    | .. |    | .. |    | .. |    | .. |    |\n" + sep +
        "    |    | .. |    | .. |    | .. |    | .. |\n" + sep + "    | .. |    | .. |    | .. |    | .. |    |\n" +
        sep + "    |  P |  P |  P |  P |  P |  P |  P |  P |\n" + sep +
        "    |  R |  N |  B |  Q |  K |  B |  N |  R |\n" + sep;
    EXPECT_EQ(TextIO::asciiBoard(TextIO::readFEN(TextIO::startPosFEN)), expected);
}

TEST(TextIOTest, MoveToString) {
    const std::string start = TextIO::startPosFEN;
    struct Case {
        std::string fen;
        Move move;
        const char* shortForm;
        const char* longForm;
    };
    // Short forms add only what tells the movers apart: the file if that is enough, the rank when
    // the file is shared. The queen on h4 needs both, as it shares its file with h1 and its rank
    // with e4. Promotions are written without an equals sign, and only pawn captures among these
    // show an x in the short form.
    const Case cases[] = {
        {start, mv("g1", "f3"), "Nf3", "Ng1-f3"},
        {start, mv("e2", "e4"), "e4", "e2-e4"},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", mv("b1", "d2"), "Nbd2", "Nb1-d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", mv("f3", "d2"), "Nfd2", "Nf3-d2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", mv("a1", "a3"), "R1a3", "Ra1-a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", mv("a5", "a3"), "R5a3", "Ra5-a3"},
        {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", mv("e4", "e1"), "Qee1", "Qe4-e1"},
        {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", mv("h1", "e1"), "Q1e1", "Qh1-e1"},
        {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", mv("h4", "e1"), "Qh4e1", "Qh4-e1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5", "d6"), "exd6", "e5xd6"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", mv("e7", "e8", Piece::WQUEEN), "e8Q+", "e7-e8Q+"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", mv("e7", "d8", Piece::WKNIGHT), "exd8N", "e7xd8N"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1", "g1"), "O-O", "O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1", "c1"), "O-O-O", "O-O-O"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", mv("a1", "a8"), "Ra8#", "Ra1-a8#"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(san(c.fen, c.move), c.shortForm) << c.fen;
        EXPECT_EQ(san(c.fen, c.move, true), c.longForm) << c.fen;
    }
}

TEST(TextIOTest, StringToMove) {
    const std::string start = TextIO::startPosFEN;
    const std::string promo = "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1";
    const std::string castle = "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1";
    const std::string mate = "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1";
    struct Case {
        std::string fen;
        const char* text;
        std::optional<Move> expected;
    };
    // Case does not matter, an equals sign is ignored and an unfinished text is accepted if it
    // fits one move only. So e8 alone fails, since four promotions match, and N fails for the same
    // reason. Squares without a dash and castling with zeros are refused. A missing mate sign is
    // tolerated, but a plus in its place is not.
    const Case cases[] = {
        {start, "e4", mv("e2", "e4")},
        {start, "e2-e4", mv("e2", "e4")},
        {start, "Ng1-f3", mv("g1", "f3")},
        {start, "nf3", mv("g1", "f3")},
        {start, "Nf", mv("g1", "f3")},  // the only move whose text starts with Nf
        {start, "e2e4", std::nullopt},
        {start, "g1f3", std::nullopt},
        {start, "N", std::nullopt},
        {start, "", std::nullopt},
        {start, "==", std::nullopt},
        {promo, "e8=Q", mv("e7", "e8", Piece::WQUEEN)},
        {promo, "e8Q", mv("e7", "e8", Piece::WQUEEN)},
        {promo, "e8q", mv("e7", "e8", Piece::WQUEEN)},
        {promo, "e8", std::nullopt},
        {"2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "Qh4e1", mv("h4", "e1")},
        {castle, "O-O", mv("e1", "g1")},
        {castle, "O-O-O", mv("e1", "c1")},
        {castle, "o-o", mv("e1", "g1")},
        {castle, "0-0", std::nullopt},
        {mate, "Ra8#", mv("a1", "a8")},
        {mate, "Ra8", mv("a1", "a8")},
        {mate, "Ra8+", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parse(c.fen, c.text);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        // Both sides must hold a move before they are compared; a mismatch in presence was already
        // reported above.
        if (got && c.expected) {
            EXPECT_TRUE(got->equals(*c.expected)) << c.text;
        }
    }
}

// An en passant square that no double step could have left must not survive reading, and
// reading must never change the placement (undoing a false en passant capture would add a pawn).
TEST(TextIOTest, ImpossibleEnPassantSquareIsDropped) {
    // The squares are on the wrong rank in the first and third entries. In the second and fourth
    // no black pawn stands on e5 that could have just passed e6.
    const char* fens[] = {
        "4k3/8/8/8/8/3P4/8/4K3 w - e4 0 1",
        "4k3/8/8/4P3/8/8/8/4K3 w - e6 0 1",
        "8/8/8/8/3Pk3/8/8/4K3 w - e5 0 1",
        "4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1",
    };
    for (const char* fen : fens) {
        const Position pos = TextIO::readFEN(fen);
        EXPECT_EQ(pos.epSquare, -1) << fen;
        // Copies only the characters before the first space, which is the placement field.
        const std::string placement(fen, std::string(fen).find(' '));
        EXPECT_EQ(TextIO::toFEN(pos).substr(0, placement.size()), placement) << fen;
    }
}

// Every legal move's own texts, short and long, with and without the check mark, read back as
// that move; in suite positions and along random games from them, where captures, promotions,
// pins and pieces sharing a destination come up.
TEST(TextIOTest, EveryMoveTextReadsBackAsItsMove) {
    std::mt19937 rng(2026);
    int checked = 0;
    for (const Position& start : support::suitePositions({"wac.epd", "perftsuite.epd"})) {
        support::randomWalk(start, 6, rng, [&](Position& pos) -> MoveList {
            const MoveList legal = support::legalMoves(pos);
            for (const Move& m : legal) {
                for (const bool longForm : {false, true}) {
                    const std::string text = TextIO::moveToString(pos, m, longForm);
                    // The text is tried as written and in its normalized form, so each move is
                    // read back four times.
                    for (const std::string& variant : {text, TextIO::normalizeMoveString(text)}) {
                        const std::optional<Move> back = TextIO::stringToMove(pos, variant);
                        // Reading back succeeds only if the text picks this very move out of the
                        // legal ones, so an ambiguous text fails as surely as a wrong one.
                        if (!back || !back->equals(m))
                            ADD_FAILURE() << TextIO::toFEN(pos) << " " << variant;
                        checked++;
                    }
                }
            }
            return legal;
        });
    }
    EXPECT_GT(checked, 10000);
}
