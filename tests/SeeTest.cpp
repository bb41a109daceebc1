/*
 * Checks the static exchange evaluation, the move ordering built on it and the line attack tables.
 * Fixed cases give hand-computed values; the reference tests compare Search::SEE with a slow
 * version that plays the move and rescans the board, over suite positions, random walks and random
 * boards. SeeComparer carries that comparison: it runs both on each move and requires the search's
 * board to be unchanged afterwards. The random generators have fixed seeds, so a failure can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/MoveGen.h"
#include "chess/Search.h"
#include "chess/TextIO.h"
#include "chess/TranspositionTable.h"

using namespace chess;

namespace {

// Supplies the table and history that a Search is constructed with. The searches are locals of the
// test bodies, so these members outlive them.
class SeeTest : public ::testing::Test {
protected:
    TranspositionTable tt{12};
    std::vector<std::int64_t> history;

    static Move parse(Position& pos, const std::string& text) {
        // A helper that returns a value cannot use ASSERT_TRUE, so unreadable text is recorded as
        // a failure and the test goes on with a default move.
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

// Values are from the mover's side: pawn 100, knight and bishop 400, rook 600, queen 1200. A
// promotion earns nothing for the new piece, but that piece is what can be lost: a8Q is 0 when
// safe and -1200 when the rook on b8 takes the queen, and axb8Q counts just the rook's 600.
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
};


// The exchange evaluation as first written: the move played on the board, each ray walked
// square by square, the knights counted once and the cheapest attacker looked up again after
// every capture. The search's version must give the same value for every move.
int referenceNextAttacker(const Position& pos, int square, int dir, int dist) {
    const int x = Position::getX(square), y = Position::getY(square);
    for (int d = dist + 1;; d++) {
        const int nx = x + d * Search::dirDx[dir], ny = y + d * Search::dirDy[dir];
        if (nx < 0 || nx > 7 || ny < 0 || ny > 7)
            return -1;
        const int p = pos.getPiece(Position::getSquare(nx, ny));
        // Kings and pawns attack from the adjacent square alone. A white pawn must stand
        // diagonally below the target (dy -1) and a black one diagonally above it.
        if (d == 1) {
            if (p == Piece::WKING || p == Piece::BKING)
                return 1;
            if (p == Piece::WPAWN && Search::dirDy[dir] == -1 && Search::dirDx[dir] != 0)
                return 1;
            if (p == Piece::BPAWN && Search::dirDy[dir] == 1 && Search::dirDx[dir] != 0)
                return 1;
        }
        if (p == Piece::WQUEEN || p == Piece::BQUEEN)
            return d;
        // Odd directions are diagonals and even ones are ranks and files.
        if ((dir & 1) != 0 && (p == Piece::WBISHOP || p == Piece::BBISHOP))
            return d;
        if ((dir & 1) == 0 && (p == Piece::WROOK || p == Piece::BROOK))
            return d;
        // Anything else blocks the line for good, including knights and pawns further away.
        if (p != Piece::EMPTY)
            return -1;
    }
}

// Plays m, then lets the sides capture on its target square in turn, cheapest piece first, noting
// in captures what each capture wins. The list is then folded from the end to find what the mover
// nets. The position is restored before returning.
int referenceSee(Position& pos, const Move& m) {
    const int sq = m.to;
    // Attackers come from at most 27 line squares and 8 knight squares and each is used once, so
    // with the first capture at most 36 entries are filled.
    int captures[64];
    captures[0] = Search::SEEgetPieceValue(pos.getPiece(sq));
    if (sq == pos.epSquare)
        captures[0] = Evaluate::pieceValue[Piece::WPAWN];
    int n = 0;
    // Taking a king ends the exchange: n stays 0, the fold is skipped and 9900 is returned without
    // a move being made.
    if (captures[0] != 9900) {
        UndoInfo ui;
        // Making the move empties the from square, which may open a line to the target, and puts a
        // promoted piece on the square before onSq is read.
        pos.makeMove(m, ui);
        bool white = pos.whiteMove;
        int onSq = Search::SEEgetPieceValue(pos.getPiece(sq));
        int dirIdx[8];
        for (int d = 0; d < 8; d++)
            dirIdx[d] = referenceNextAttacker(pos, sq, d, 0);
        int wN = 0, bN = 0;
        for (int k = 0; k < 8; k++) {
            const int x = Position::getX(sq) + MoveGen::knightDx[k], y = Position::getY(sq) + MoveGen::knightDy[k];
            if (x < 0 || x > 7 || y < 0 || y > 7)
                continue;
            const int p = pos.getPiece(Position::getSquare(x, y));
            wN += p == Piece::WKNIGHT;
            bN += p == Piece::BKNIGHT;
        }
        n = 1;
        while (true) {
            int bestVal = INT_MAX, bestDir = -1;
            for (int d = 0; d < 8; d++) {
                // Zero or less means the direction has nothing further to offer.
                if (dirIdx[d] <= 0)
                    continue;
                const int p = pos.getPiece(Position::getSquare(Position::getX(sq) + dirIdx[d] * Search::dirDx[d],
                                                              Position::getY(sq) + dirIdx[d] * Search::dirDy[d]));
                if (Piece::isWhite(p) == white && Search::SEEgetPieceValue(p) < bestVal) {
                    bestVal = Search::SEEgetPieceValue(p);
                    bestDir = d;
                }
            }
            // Index 8 stands for a knight. The comparison is strict, so a bishop of equal value,
            // found first on a ray, captures before a knight.
            if ((white ? wN : bN) > 0 && Evaluate::pieceValue[Piece::WKNIGHT] < bestVal) {
                bestVal = Evaluate::pieceValue[Piece::WKNIGHT];
                bestDir = 8;
            } else if (bestDir == -1) {
                break;
            }
            captures[n++] = onSq;
            // A king that recaptures into another attacker is itself taken, and this entry makes
            // the fold reject that recapture. Rxd7 with rooks on d2 and d1 gives captures 100,
            // 600, 9900: s goes 9900, then max(0, 600 - 9900) = 0, and the result is 100.
            if (onSq == 9900)
                break;
            if (bestDir == 8)
                (white ? wN : bN)--;
            else
                dirIdx[bestDir] = referenceNextAttacker(pos, sq, bestDir, dirIdx[bestDir]);
            onSq = bestVal;
            white = !white;
        }
        pos.unMakeMove(m, ui);
    }
    // From the last capture back, s is what the side to capture can gain, and the 0 stands for
    // declining. The first move is not optional, so the result may be negative. Nxd5 in the x-ray
    // case lists 600, 400, 400, 600, 600: s runs 600, 0, 400, 0 and the value is 600.
    int s = 0;
    for (int k = n - 1; k >= 1; k--)
        s = std::max(0, captures[k] - s);
    return captures[0] - s;
}

std::string describe(const Move& m) {
    std::string s = TextIO::squareToString(m.from) + TextIO::squareToString(m.to);
    if (m.promoteTo != Piece::EMPTY)
        s += TextIO::pieceToChar(m.promoteTo);
    return s;
}

// Runs the search's exchange evaluation and the reference on each move; counts the moves.
struct SeeComparer {
    TranspositionTable tt{12};
    std::vector<std::int64_t> history;
    int moves = 0;

    // One Search serves the whole list, so a board left changed by one move would spoil the next,
    // hence the check after each. A failed ASSERT leaves just this function: the caller carries on
    // with its next position, and the moves not reached are missing from the count.
    void compare(const Position& pos, const MoveList& list) {
        Search sc(pos, history, tt);
        Position ref(pos);
        for (const Move& m : list) {
            const int expected = referenceSee(ref, m);
            ASSERT_EQ(expected, sc.SEE(m)) << TextIO::toFEN(pos) << " " << describe(m);
            ASSERT_TRUE(sc.pos.equals(pos)) << TextIO::toFEN(pos) << " " << describe(m);
            moves++;
        }
    }
};

// The first four fields of an EPD or FEN line.
std::string positionPart(const std::string& line) {
    std::istringstream in(line);
    std::string field, fen;
    for (int i = 0; i < 4 && in >> field; i++) {
        if (i > 0)
            fen += ' ';
        fen += field;
    }
    return fen;
}

} // namespace

TEST_F(SeeTest, exchangeValues) {
    for (const SeeCase& c : seeCases) {
        Position pos = TextIO::readFEN(c.fen);
        Search sc(pos, history, tt);
        const Move m = parse(sc.pos, c.move);
        EXPECT_EQ(c.value, sc.SEE(m)) << c.what << ": " << c.fen << " " << c.move;
        EXPECT_TRUE(sc.pos.equals(pos)) << c.what;
        EXPECT_EQ(pos.zobristHash(), sc.pos.zobristHash()) << c.what;
    }
}

TEST_F(SeeTest, kingCaptureIsWorth9900WithoutTouchingTheBoard) {
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/4RK2 b - - 0 1");
    pos.setWhiteMove(true);  // Black to move has left the king en prise
    Search sc(pos, history, tt);
    // The capture of a king returns at once, whatever could recapture on e8.
    EXPECT_EQ(9900, sc.SEE(Move(TextIO::getSquare("e1"), TextIO::getSquare("e8"), Piece::EMPTY)));
    EXPECT_TRUE(sc.pos.equals(pos));
}

TEST_F(SeeTest, pieceValues) {
    EXPECT_EQ(9900, Search::SEEgetPieceValue(Piece::WKING));
    EXPECT_EQ(9900, Search::SEEgetPieceValue(Piece::BKING));
    EXPECT_EQ(0, Search::SEEgetPieceValue(Piece::EMPTY));
    EXPECT_EQ(1200, Search::SEEgetPieceValue(Piece::BQUEEN));
    EXPECT_EQ(100, Search::SEEgetPieceValue(Piece::WPAWN));
}

TEST_F(SeeTest, nextAttackerAlongRays) {
    // Rooks on d2 and d1 below d5, a black pawn on c6, a white pawn on e4.
    Search sc(TextIO::readFEN("4k3/8/2p5/3n4/4P3/8/3R4/3R2K1 w - - 0 1"), history, tt);
    const int d5 = TextIO::getSquare("d5");
    // The last argument is the distance already searched: d2 is 3 squares from d5, and handing 3
    // back finds d1 at 4.
    EXPECT_EQ(3, sc.SEEnextAttacker(d5, 6, 0));   // south: the rook on d2
    EXPECT_EQ(4, sc.SEEnextAttacker(d5, 6, 3));   // then the rook behind it
    EXPECT_EQ(-1, sc.SEEnextAttacker(d5, 6, 4));  // then the edge
    EXPECT_EQ(1, sc.SEEnextAttacker(d5, 3, 0));   // north-west: the black pawn on c6
    EXPECT_EQ(1, sc.SEEnextAttacker(d5, 7, 0));   // south-east: the white pawn on e4
    EXPECT_EQ(-1, sc.SEEnextAttacker(d5, 1, 0));  // north-east: nothing
}

TEST_F(SeeTest, capturesOnlyKeepsCapturesAndPromotionsInOrder) {
    Position pos = TextIO::readFEN("1n2k3/P7/8/3p4/4P3/2n5/1P6/R3K2R w KQ - 0 1");
    Search sc(pos, history, tt);
    MoveList& moves = sc.moveGen.pseudoLegalMoves(sc.pos);
    MoveList expected;
    for (const Move& m : moves)
        if (pos.getPiece(m.to) != Piece::EMPTY || m.promoteTo != Piece::EMPTY)
            expected.push_back(m);
    // Makes sure there are plenty of quiet moves for the filter to drop.
    ASSERT_GT(moves.size(), expected.size() + 10);
    ASSERT_EQ(10u, expected.size());  // exd5, bxc3, axb8 and a8 with four pieces each

    // With true as the second argument the quiet moves are removed from the list itself, and the
    // rest keep the generator's order with their exchange value as score.
    sc.scoreMoveList(moves, true, 0);
    ASSERT_EQ(expected.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); i++) {
        EXPECT_TRUE(moves[i].equals(expected[i])) << i;
        EXPECT_EQ(sc.SEE(expected[i]), moves[i].score) << i;
    }
    // The list is on loan from the generator, so it goes back after the last read.
    sc.moveGen.returnMoveList(moves);
}

TEST_F(SeeTest, quietMovesScoredByKillersAndHistory) {
    Position pos = TextIO::readFEN("4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1");
    Search sc(pos, history, tt);
    const Move killer = parse(sc.pos, "Kd2");
    const Move capture = parse(sc.pos, "Nxd5");  // exchange value 400: the bishop is undefended
    const Move quiet = parse(sc.pos, "Ng4");
    sc.kt.addKiller(3, killer);
    // One success and one failure put the history score at 49 / 2, which integer division makes
    // 24.
    sc.ht.addSuccess(sc.pos, quiet);
    sc.ht.addFail(sc.pos, quiet);

    MoveList moves = {killer, capture, quiet};
    sc.scoreMoveList(moves, false, 3);
    // A killer stored for this ply scores 4, plus its history, 0 because none was recorded for
    // Kd2, plus 50. That places it above the quiet move's 24 and below the winning capture.
    EXPECT_EQ(4 + 0 + 50, moves[0].score);
    EXPECT_EQ(400 + sc.ht.getHistScore(sc.pos, capture), moves[1].score);
    EXPECT_EQ(49 / 2, moves[2].score);
    // Two plies further from the root the same killer scores 2.
    sc.scoreMoveList(moves, false, 5);
    EXPECT_EQ(2 + 50, moves[0].score);
}

TEST_F(SeeTest, selectBestTakesTheFirstOfEqualScores) {
    Search sc(TextIO::readFEN(TextIO::startPosFEN), history, tt);
    MoveList moves = {Move(8, 16, 0, 5), Move(9, 17, 0, 9), Move(10, 18, 0, 9), Move(11, 19, 0, 2)};
    // The best move trades places with the one at the given index; the others stay put. Moves to
    // 17 and 18 both score 9 and the earlier one wins, so the move to 16 lands in slot 1.
    sc.selectBest(moves, 0);
    EXPECT_EQ(17, moves[0].to);
    EXPECT_EQ(16, moves[1].to);
    sc.selectBest(moves, 1);
    EXPECT_EQ(18, moves[1].to);
    EXPECT_EQ(16, moves[2].to);
    sc.selectBest(moves, 3);  // a single move left: nothing to do
    EXPECT_EQ(19, moves[3].to);
}

TEST_F(SeeTest, selectHashMove) {
    Search sc(TextIO::readFEN(TextIO::startPosFEN), history, tt);
    MoveList moves = {Move(8, 16, 0), Move(9, 17, 0), Move(10, 18, 0)};
    EXPECT_FALSE(sc.selectHashMove(moves, nullptr));
    const Move absent(12, 28, 0);
    EXPECT_FALSE(sc.selectHashMove(moves, &absent));
    EXPECT_EQ(16, moves[0].to);
    const Move present(10, 18, 0, 77);  // the score does not take part in the comparison
    EXPECT_TRUE(sc.selectHashMove(moves, &present));
    // The found move is swapped to the front, not inserted: 16 takes its old slot at the end and
    // 17 does not move.
    EXPECT_EQ(18, moves[0].to);
    EXPECT_EQ(17, moves[1].to);
    EXPECT_EQ(16, moves[2].to);
}

// Every pseudo-legal move of the test suites' positions and of positions a few random plies on.
TEST(SeeReferenceTest, suitePositionsAndRandomContinuations) {
    SeeComparer cmp;
    MoveGen gen;
    std::mt19937 rng(20240611);
    int positions = 0;
    auto check = [&](const Position& pos) {
        MoveList& list = gen.pseudoLegalMoves(pos);
        // The copy is taken before the list goes back to the generator, which is used again for
        // the next position. The walk can then erase from the returned copy freely.
        const MoveList copy = list;
        gen.returnMoveList(list);
        cmp.compare(pos, copy);
        positions++;
        return copy;
    };
    for (const char* file : {"perftsuite.epd", "wac.epd", "bratko-kopec.epd"}) {
        std::ifstream in(std::string(ZELPHYR_TEST_DATA "/") + file);
        ASSERT_TRUE(in) << file;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty())
                continue;
            const Position start = TextIO::readFEN(positionPart(line));
            check(start);
            // Each line is checked once at the start and up to nine times in each of four walks,
            // eight before a move and one at the end.
            for (int walk = 0; walk < 4; walk++) {
                Position pos(start);
                for (int ply = 0; ply < 8; ply++) {
                    MoveList moves = check(pos);
                    // A king taken would leave a board no game reaches.
                    const int oppKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
                    // Moves are pseudo-legal, so a king may have been left attacked. Such captures
                    // were already compared by check and are dropped here just from the choice of
                    // the next move.
                    moves.erase(std::remove_if(moves.begin(), moves.end(),
                                               [&](const Move& m) { return pos.getPiece(m.to) == oppKing; }),
                                moves.end());
                    if (moves.empty())
                        break;
                    UndoInfo ui;
                    pos.makeMove(moves[rng() % moves.size()], ui);
                }
                check(pos);
            }
        }
    }
    // The lower bounds catch suites that were read as empty or walks that ended early, which would
    // otherwise pass with little compared.
    EXPECT_GT(positions, 10000);
    EXPECT_GT(cmp.moves, 300000);
}

// Boards no game reaches: queens everywhere, pieces stacked on lines, kings next to the
// square, en passant, and random boards with pawns on the edge ranks and several kings, where
// every piece of the side to move is tried on every square.
TEST(SeeReferenceTest, oddBoards) {
    SeeComparer cmp;
    MoveGen gen;
    const char* fens[] = {
        "1q1q1q1k/q1q1q1q1/1Q1Q1Q2/Q1Q1Q1Q1/8/8/8/K7 w - - 0 1",
        "3q4/3r4/3R4/3Q3b/3p2B1/1B3n2/q1N1P3/3R1K1k w - - 0 1",
        "7k/2b3q1/3B1Q2/1r1pPK1N/3R4/2Q1B3/1b5q/6r1 w - d6 0 1",
        "8/4k3/8/2KpP3/4n3/4N3/8/8 w - d6 0 1",
        "8/8/8/3k4/2pPp3/4K3/8/8 b - d3 0 1",
        "r3k2r/1b4b1/8/8/8/8/1B4B1/R3K2R w KQkq - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K2R b K - 0 1",
        "1n1qkb2/P1P5/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        Position pos;
        // A FEN the reader rejects is reported as a failure and the remaining boards still run.
        try { pos = TextIO::readFEN(fen); } catch (const ChessParseError& e) { ADD_FAILURE() << fen << " " << e.what(); continue; }
        MoveList& list = gen.pseudoLegalMoves(pos);
        const MoveList copy = list;
        gen.returnMoveList(list);
        cmp.compare(pos, copy);
    }

    std::mt19937 rng(77);
    for (int board = 0; board < 400; board++) {
        Position pos;
        // Gives 8 to 47, so a square is filled with a chance between 8/64 and 47/64.
        const int density = 8 + int(rng() % 40);
        for (int sq = 0; sq < 64; sq++)
            if (int(rng() % 64) < density)
                pos.setPiece(sq, 1 + int(rng() % 12));
        pos.setWhiteMove(rng() % 2 == 0);
        if (rng() % 3 == 0) {
            // As a double step leaves it: the pawn just beyond, the two squares it crossed empty.
            const int ep = Position::getSquare(int(rng() % 8), pos.whiteMove ? 5 : 2);
            const int step = pos.whiteMove ? -8 : 8;
            pos.setPiece(ep + step, pos.whiteMove ? Piece::BPAWN : Piece::WPAWN);
            pos.setPiece(ep, Piece::EMPTY);
            pos.setPiece(ep - step, Piece::EMPTY);
            pos.setEpSquare(ep);
        }
        if (rng() % 3 == 0)
            pos.setCastleMask(15);
        MoveList moves;
        // Targets ignore how the piece moves, because the exchange depends on what stands on and
        // around the target square once the piece is there.
        for (int from = 0; from < 64; from++) {
            const int p = pos.getPiece(from);
            if (p == Piece::EMPTY || Piece::isWhite(p) != pos.whiteMove)
                continue;
            for (int to = 0; to < 64; to++) {
                // A castling move over occupied squares would not be taken back exactly.
                const bool castle = (p == Piece::WKING || p == Piece::BKING) && std::abs(to - from) == 2;
                if (to == from || castle)
                    continue;
                moves.emplace_back(from, to, Piece::EMPTY);
                // Pawns are tried a second time with a promotion, whatever the rank, so the piece
                // left on the square differs in value from the one that moved.
                if (p == Piece::WPAWN || p == Piece::BPAWN)
                    moves.emplace_back(from, to, pos.whiteMove ? Piece::WKNIGHT : Piece::BQUEEN);
            }
        }
        cmp.compare(pos, moves);
    }
    EXPECT_GT(cmp.moves, 200000);
}

// The table-driven line attacks agree with walking each ray to its first occupied square.
TEST(SeeReferenceTest, lineAttacksStopAtTheFirstPiece) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 2000; i++) {
        // Sparse and dense boards alike.
        std::uint64_t occ = rng();
        // Each AND with a fresh random word halves the expected number of pieces: about 32, 16, 8
        // or 4 by i % 4.
        for (int k = i % 4; k > 0; k--)
            occ &= rng();
        for (int sq = 0; sq < 64; sq++) {
            std::uint64_t rook = 0, bishop = 0;
            for (int d = 0; d < 8; d++) {
                std::uint64_t& set = (d & 1) ? bishop : rook;
                int x = sq % 8 + Search::dirDx[d], y = sq / 8 + Search::dirDy[d];
                for (; x >= 0 && x < 8 && y >= 0 && y < 8; x += Search::dirDx[d], y += Search::dirDy[d]) {
                    // The square is added before the occupancy test, so the first piece met
                    // belongs to the attack set whatever its colour. The occupancy of sq itself is
                    // random and must make no difference.
                    set |= 1ULL << (x + 8 * y);
                    if ((occ >> (x + 8 * y)) & 1)
                        break;
                }
            }
            ASSERT_EQ(rook, BitBoard::rookAttacks(lineTables, sq, occ)) << sq << " " << occ;
            ASSERT_EQ(bishop, BitBoard::bishopAttacks(lineTables, sq, occ)) << sq << " " << occ;
        }
    }
}
