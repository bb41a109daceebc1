// Chess960 on the board: the start positions by number, both FEN forms of the castling rights,
// and castling from every arrangement through make and unmake, protocol text and SAN.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

/** White's first rank of a start position, as its FEN writes it. */
std::string firstRank(int n) {
    const std::string fen = TextIO::chess960StartFEN(n);
    const std::size_t from = fen.rfind('/') + 1;
    return fen.substr(from, fen.find(' ') - from);
}

/** The FEN with its castling field replaced. */
std::string withRights(const std::string& fen, const std::string& rights) {
    const std::size_t at = fen.find(' ', fen.find(' ') + 1) + 1;
    return fen.substr(0, at) + rights + fen.substr(fen.find(' ', at));
}

/** The legal castling move of the side to move that its protocol text names. */
std::optional<Move> legalCastle(Position& pos, const std::string& text) {
    const std::optional<Move> m = UciMove::fromString(pos, text, true);
    for (const Move& legal : support::legalMoves(pos))
        if (m && legal.equals(*m) && pos.castleOf(legal) >= 0)
            return legal;
    return std::nullopt;
}

}  // namespace

TEST(Chess960Test, StartPositionNumbers) {
    EXPECT_EQ(TextIO::chess960StartFEN(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1");
    EXPECT_EQ(TextIO::chess960StartFEN(518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(firstRank(959), "RKRNNQBB");
    // Each number its own arrangement: bishops on both colours, the king between the rooks.
    std::set<std::string> seen;
    for (int n = 0; n < 960; n++) {
        const std::string rank = firstRank(n);
        seen.insert(rank);
        const std::size_t b1 = rank.find('B'), b2 = rank.rfind('B');
        EXPECT_NE(b1 % 2, b2 % 2) << n;
        EXPECT_LT(rank.find('R'), rank.find('K')) << n;
        EXPECT_LT(rank.find('K'), rank.rfind('R')) << n;
    }
    EXPECT_EQ(seen.size(), 960u);
}

// The rooks' files (HAha) and KQkq name the same rights in every start position; Chess960
// writes the files back.
TEST(Chess960Test, BothFenFormsOfEveryStartPosition) {
    for (int n = 0; n < 960; n++) {
        const std::string shredder = TextIO::chess960StartFEN(n);
        const Position pos = TextIO::readFEN(shredder);
        EXPECT_TRUE(pos.isChess960()) << shredder;
        EXPECT_EQ(pos.getCastleMask(), 15) << shredder;
        EXPECT_EQ(TextIO::toFEN(pos), shredder);
        const Position xfen = TextIO::readFEN(withRights(shredder, "KQkq"), true);
        EXPECT_TRUE(xfen.equals(pos)) << shredder;
        EXPECT_EQ(TextIO::toFEN(xfen), shredder);
    }
}

TEST(Chess960Test, HowAPositionIsKnownToBeChess960) {
    const Position standard = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_FALSE(standard.isChess960());
    EXPECT_EQ(TextIO::toFEN(standard), TextIO::startPosFEN);
    const Position asked = TextIO::readFEN(TextIO::startPosFEN, true);
    EXPECT_TRUE(asked.isChess960());
    EXPECT_EQ(TextIO::toFEN(asked), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    // KQkq of kings and rooks off the standard squares.
    const Position moved = TextIO::readFEN("rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1");
    EXPECT_TRUE(moved.isChess960());
    EXPECT_EQ(TextIO::toFEN(moved), "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1");
    // Without rights nothing tells.
    EXPECT_FALSE(TextIO::readFEN("rk5r/8/8/8/8/8/8/RK5R w - - 0 1").isChess960());
}

// K names the outermost rook, a file letter an inner one.
TEST(Chess960Test, InnerRookByItsFile) {
    EXPECT_EQ(TextIO::toFEN(TextIO::readFEN("4k3/8/8/8/8/8/8/1K3RR1 w K - 0 1")), "4k3/8/8/8/8/8/8/1K3RR1 w G - 0 1");
    EXPECT_EQ(TextIO::toFEN(TextIO::readFEN("4k3/8/8/8/8/8/8/1K3RR1 w F - 0 1")), "4k3/8/8/8/8/8/8/1K3RR1 w F - 0 1");
    const Position a = TextIO::readFEN("4k3/8/8/8/8/8/8/1K3RR1 w G - 0 1");
    const Position b = TextIO::readFEN("4k3/8/8/8/8/8/8/1K3RR1 w F - 0 1");
    EXPECT_FALSE(a.equals(b));
}

TEST(Chess960Test, CastlingMoves) {
    struct Case {
        const char* fen;
        const char* text;  // the king takes its rook
        const char* san;
        const char* after;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "O-O", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},   // the king stays
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "O-O", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},  // they swap
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "O-O-O", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"4k3/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", "O-O-O", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},  // the king stays
        {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "O-O-O", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},  // they swap
        {"1k4r1/8/8/8/8/8/8/4K3 b g - 0 1", "b8g8", "O-O", "5rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "e1h1", "O-O", "r3k2r/8/8/8/8/8/8/R4RK1 b ha - 1 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "e1a1", "O-O-O", "r3k2r/8/8/8/8/8/8/2KR3R b ha - 1 1"},
    };
    for (const Case& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const Position before = pos;
        const std::optional<Move> m = legalCastle(pos, c.text);
        ASSERT_TRUE(m.has_value()) << c.fen;
        EXPECT_EQ(UciMove::toString(pos, *m, false), c.text);
        EXPECT_EQ(UciMove::toString(*m), c.text);
        EXPECT_EQ(TextIO::moveToString(pos, *m, false), c.san) << c.fen;
        EXPECT_EQ(TextIO::stringToMove(pos, c.san), m) << c.fen;
        UndoInfo ui;
        pos.makeMove(*m, ui);
        EXPECT_EQ(TextIO::toFEN(pos), c.after);
        EXPECT_TRUE(pos.isConsistent());
        pos.unMakeMove(*m, ui);
        EXPECT_TRUE(pos.equals(before)) << c.fen;
    }
}

TEST(Chess960Test, CastlingRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", "b1a1"},   // the rook's square is taken
        {"4k3/8/8/8/8/8/5r2/1K5R w H - 0 1", "b1h1"},  // the king crosses an attacked square
        {"4k3/8/8/8/8/8/8/qRK5 w B - 0 1", "c1b1"},    // the rook leaving opens a line to the king
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1"},    // the same with a rook
        {"4k3/8/8/8/8/8/b7/RK5R w HA - 0 1", "b1a1"},  // in check
        {"4k3/8/8/8/8/8/8/R3K2R w HA - 0 1", "e1f1"},  // not a rook's square
    };
    for (const auto& [fen, text] : cases) {
        Position pos = TextIO::readFEN(fen);
        EXPECT_FALSE(legalCastle(pos, text).has_value()) << fen;
    }
}

// Standard chess keeps the king's two-square move; a protocol in Chess960 mode writes and reads
// it as the king taking its rook.
TEST(Chess960Test, StandardCastlingText) {
    Position pos = TextIO::readFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Move shortCastle = support::mv("e1", "g1");
    EXPECT_EQ(pos.castleOf(shortCastle), Position::H1_CASTLE);
    EXPECT_EQ(UciMove::toString(pos, shortCastle, false), "e1g1");
    EXPECT_EQ(UciMove::toString(pos, shortCastle, true), "e1h1");
    EXPECT_EQ(UciMove::fromString(pos, "e1h1", true), shortCastle);
    EXPECT_EQ(UciMove::fromString(pos, "e1g1", false), shortCastle);
    EXPECT_EQ(UciMove::fromString(pos, "e1h1", false), support::mv("e1", "h1"));
    EXPECT_EQ(TextIO::moveToString(pos, shortCastle, false), "O-O");
}

// Every arrangement with the first ranks cleared but for kings and rooks: both castlings of
// both sides through protocol text, SAN, make and unmake, and the FEN after them.
TEST(Chess960Test, EveryArrangementCastlesBothWays) {
    for (int n = 0; n < 960; n++) {
        Position pos = TextIO::readFEN(TextIO::chess960StartFEN(n));
        for (int sq : {0, 1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 60, 61, 62, 63}) {
            const int p = pos.getPiece(sq);
            if (p != Piece::WKING && p != Piece::BKING && p != Piece::WROOK && p != Piece::BROOK)
                pos.setPiece(sq, Piece::EMPTY);
        }
        for (bool white : {true, false}) {
            pos.setWhiteMove(white);
            const Position before = pos;
            int castles = 0;
            for (const Move& m : support::legalMoves(pos)) {
                const int r = pos.castleOf(m);
                if (r < 0)
                    continue;
                castles++;
                const Castling::Wing& w = pos.castling.wing(r);
                const std::string text = UciMove::toString(pos, m, true);
                EXPECT_EQ(text, TextIO::squareToString(w.kingFrom) + TextIO::squareToString(w.rookFrom));
                EXPECT_EQ(UciMove::fromString(pos, text, true), m) << text;
                const std::string san = TextIO::moveToString(pos, m, false);
                EXPECT_EQ(san, Castling::kingSide(r) ? "O-O" : "O-O-O");
                EXPECT_EQ(TextIO::stringToMove(pos, san), m) << n << " " << san;
                UndoInfo ui;
                pos.makeMove(m, ui);
                EXPECT_EQ(pos.getPiece(w.kingTo), white ? Piece::WKING : Piece::BKING) << n << " " << san;
                EXPECT_EQ(pos.getPiece(w.rookTo), white ? Piece::WROOK : Piece::BROOK) << n << " " << san;
                EXPECT_EQ(pos.getCastleMask(), white ? 12 : 3);
                EXPECT_TRUE(TextIO::readFEN(TextIO::toFEN(pos), true).equals(pos)) << n << " " << san;
                pos.unMakeMove(m, ui);
                EXPECT_TRUE(pos.equals(before)) << n << " " << san;
            }
            // Only the other rook can stand in a castling's way here.
            auto blocked = [&pos](int r) {
                const Castling::Wing &w = pos.castling.wing(r), &other = pos.castling.wing(r ^ 1);
                auto within = [](int s, int a, int b) { return s >= std::min(a, b) && s <= std::max(a, b); };
                return within(other.rookFrom, w.kingFrom, w.kingTo) || within(other.rookFrom, w.rookFrom, w.rookTo);
            };
            const int first = white ? Position::A1_CASTLE : Position::A8_CASTLE;
            EXPECT_EQ(castles, 2 - blocked(first) - blocked(first + 1)) << n;
        }
    }
}
