#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Search.h"
#include "chess/engine/TranspositionTable.h"
#include "tests/support/SearchTestAccess.h"

using namespace chess;

namespace {

class SeeTest : public ::testing::Test {
protected:
    TranspositionTable tt{12};
    std::vector<std::int64_t> history;

    static Move parse(Position& pos, const std::string& text) {
        std::optional<Move> m = TextIO::stringToMove(pos, text);
        EXPECT_TRUE(m.has_value()) << text;
        return m.value_or(Move());
    }
};

struct SeeCase {
    const char* fen;
    const char* move;
    int value;
    const char* what;
};

const SeeCase seeCases[] = {
    {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "exd5", 400, "pawn takes undefended knight"},
    {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "Qxd5", 100 - 1200, "queen takes defended pawn"},
    {"4k3/8/2p5/3p4/2P1P3/8/8/4K3 w - - 0 1", "exd5", 100, "pawn chain, recapture resolves to a pawn"},
    {"4k3/3p4/8/8/8/8/3R4/6K1 w - - 0 1", "Rxd7", 100 - 600, "rook takes pawn defended by the king"},
    {"4k3/3p4/8/8/8/8/3R4/3R2K1 w - - 0 1", "Rxd7", 100, "king may not recapture into a second attacker"},
    // Nxd5 Bxd5 Rxd5 Rxd5 and the rook on d1 recaptures through the one on d2.
    {"3r3k/1b6/8/3r4/8/4N3/3R4/3R2K1 w - - 0 1", "Nxd5", 600, "x-ray attacker behind a rook"},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "a8Q", 0, "safe promotion"},
    {"1r5k/P7/8/8/8/8/8/K7 w - - 0 1", "a8Q", -1200, "promotion onto an attacked square"},
    {"1r5k/P7/8/8/8/8/8/K7 w - - 0 1", "axb8Q", 600, "capturing promotion"},
    // Bishop and knight defend, the queen stands behind the bishop.
    {"q6k/1b6/5n2/3p4/4P3/2N5/8/7K w - - 0 1", "exd5", 0, "bishop and knight defenders"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", 100, "en passant"},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", 0, "castling"},
    // The move goes to the king's own rook, which is not taken.
    {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "O-O-O", 0, "Chess960 castling"},
};

}  // namespace

TEST_F(SeeTest, exchangeValues) {
    for (const SeeCase& c : seeCases) {
        Position pos = TextIO::readFEN(c.fen);
        Search sc(pos, history, tt);
        const Move m = parse(SearchTestAccess::pos(sc), c.move);
        EXPECT_EQ(c.value, sc.SEE(m)) << c.what << ": " << c.fen << " " << c.move;
        EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos)) << c.what;
        EXPECT_EQ(pos.zobristHash(), SearchTestAccess::pos(sc).zobristHash()) << c.what;
    }
}

TEST_F(SeeTest, kingCaptureIsWorth9900WithoutTouchingTheBoard) {
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/4RK2 b - - 0 1");
    pos.setWhiteMove(true);  // Black to move has left the king en prise
    Search sc(pos, history, tt);
    EXPECT_EQ(9900, sc.SEE(Move(TextIO::getSquare("e1"), TextIO::getSquare("e8"), Piece::EMPTY)));
    EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos));
}

TEST_F(SeeTest, pieceValues) {
    EXPECT_EQ(9900, SearchTestAccess::seePieceValue(Piece::WKING));
    EXPECT_EQ(9900, SearchTestAccess::seePieceValue(Piece::BKING));
    EXPECT_EQ(0, SearchTestAccess::seePieceValue(Piece::EMPTY));
    EXPECT_EQ(1200, SearchTestAccess::seePieceValue(Piece::BQUEEN));
    EXPECT_EQ(100, SearchTestAccess::seePieceValue(Piece::WPAWN));
}

TEST_F(SeeTest, nextAttackerAlongRays) {
    // Rooks on d2 and d1 below d5, a black pawn on c6, a white pawn on e4.
    Search sc(TextIO::readFEN("4k3/8/2p5/3n4/4P3/8/3R4/3R2K1 w - - 0 1"), history, tt);
    const int d5 = TextIO::getSquare("d5");
    EXPECT_EQ(3, SearchTestAccess::seeNextAttacker(sc, d5, 6, 0));   // south: the rook on d2
    EXPECT_EQ(4, SearchTestAccess::seeNextAttacker(sc, d5, 6, 3));   // then the rook behind it
    EXPECT_EQ(-1, SearchTestAccess::seeNextAttacker(sc, d5, 6, 4));  // then the edge
    EXPECT_EQ(1, SearchTestAccess::seeNextAttacker(sc, d5, 3, 0));   // north-west: the black pawn on c6
    EXPECT_EQ(1, SearchTestAccess::seeNextAttacker(sc, d5, 7, 0));   // south-east: the white pawn on e4
    EXPECT_EQ(-1, SearchTestAccess::seeNextAttacker(sc, d5, 1, 0));  // north-east: nothing
}

TEST_F(SeeTest, capturesOnlyKeepsCapturesAndPromotionsInOrder) {
    Position pos = TextIO::readFEN("1n2k3/P7/8/3p4/4P3/2n5/1P6/R3K2R w KQ - 0 1");
    Search sc(pos, history, tt);
    MoveList& moves = SearchTestAccess::moveGen(sc).pseudoLegalMoves(SearchTestAccess::pos(sc));
    MoveList expected;
    for (const Move& m : moves)
        if (pos.getPiece(m.to) != Piece::EMPTY || m.promoteTo != Piece::EMPTY)
            expected.push_back(m);
    ASSERT_GT(moves.size(), expected.size() + 10);
    ASSERT_EQ(10u, expected.size());  // exd5, bxc3, axb8 and a8 with four pieces each

    sc.scoreMoveList(moves, true, 0);
    ASSERT_EQ(expected.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); i++) {
        EXPECT_TRUE(moves[i].equals(expected[i])) << i;
        EXPECT_EQ(sc.SEE(expected[i]), moves[i].score) << i;
    }
    SearchTestAccess::moveGen(sc).returnMoveList(moves);
}

TEST_F(SeeTest, quietMovesScoredByKillersAndHistory) {
    Position pos = TextIO::readFEN("4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1");
    Search sc(pos, history, tt);
    const Move killer = parse(SearchTestAccess::pos(sc), "Kd2");
    const Move capture = parse(SearchTestAccess::pos(sc), "Nxd5");  // exchange value 400: the bishop is undefended
    const Move quiet = parse(SearchTestAccess::pos(sc), "Ng4");
    SearchTestAccess::killers(sc).addKiller(3, killer);
    SearchTestAccess::history(sc).addSuccess(SearchTestAccess::pos(sc), quiet);
    SearchTestAccess::history(sc).addFail(SearchTestAccess::pos(sc), quiet);

    MoveList moves = {killer, capture, quiet};
    sc.scoreMoveList(moves, false, 3);
    EXPECT_EQ(4 + 0 + 50, moves[0].score);
    EXPECT_EQ(400 + SearchTestAccess::history(sc).getHistScore(SearchTestAccess::pos(sc), capture), moves[1].score);
    EXPECT_EQ(49 / 2, moves[2].score);
    // Two plies further from the root the same killer scores 2.
    sc.scoreMoveList(moves, false, 5);
    EXPECT_EQ(2 + 50, moves[0].score);
}

TEST_F(SeeTest, selectBestTakesTheFirstOfEqualScores) {
    Search sc(TextIO::readFEN(TextIO::startPosFEN), history, tt);
    MoveList moves = {Move(8, 16, 0, 5), Move(9, 17, 0, 9), Move(10, 18, 0, 9), Move(11, 19, 0, 2)};
    SearchTestAccess::selectBest(sc, moves, 0);
    EXPECT_EQ(17, moves[0].to);
    EXPECT_EQ(16, moves[1].to);
    SearchTestAccess::selectBest(sc, moves, 1);
    EXPECT_EQ(18, moves[1].to);
    EXPECT_EQ(16, moves[2].to);
    SearchTestAccess::selectBest(sc, moves, 3);  // a single move left: nothing to do
    EXPECT_EQ(19, moves[3].to);
}

TEST_F(SeeTest, selectHashMove) {
    Search sc(TextIO::readFEN(TextIO::startPosFEN), history, tt);
    MoveList moves = {Move(8, 16, 0), Move(9, 17, 0), Move(10, 18, 0)};
    EXPECT_FALSE(SearchTestAccess::selectHashMove(sc, moves, nullptr));
    const Move absent(12, 28, 0);
    EXPECT_FALSE(SearchTestAccess::selectHashMove(sc, moves, &absent));
    EXPECT_EQ(16, moves[0].to);
    const Move present(10, 18, 0, 77);  // the score does not take part in the comparison
    EXPECT_TRUE(SearchTestAccess::selectHashMove(sc, moves, &present));
    EXPECT_EQ(18, moves[0].to);
    EXPECT_EQ(17, moves[1].to);
    EXPECT_EQ(16, moves[2].to);
}
