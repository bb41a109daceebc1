// The pseudo-legality test of a single move against membership in the generated list, for
// every from, to and promotion word, on the suites' positions, random continuations of them
// (king captures included) and boards no game reaches.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

struct Checker {
    MoveGen gen;
    int positions = 0;
    int inList = 0;
    int kingCaptureBoards = 0;

    // Every word with a pawn on from (any of the 16 promotion codes), otherwise no promotion and
    // a queen: the words with promotions of other pieces are all refused alike.
    MoveList check(const Position& pos) {
        const MoveList list = support::pseudoLegalMoves(gen, pos);
        bool listed[64][64][16] = {};
        for (const Move& m : list)
            listed[m.from][m.to][m.promoteTo] = true;
        if (list.size() == 1 && pos.getPiece(list[0].to) == (pos.whiteMove ? Piece::BKING : Piece::WKING))
            kingCaptureBoards++;
        for (int from = 0; from < 64; from++) {
            const int p = pos.getPiece(from);
            const bool pawn = p == Piece::WPAWN || p == Piece::BPAWN;
            for (int to = 0; to < 64; to++)
                for (int promo = 0; promo < 16; promo++) {
                    if (!pawn && promo != Piece::EMPTY && promo != Piece::WQUEEN)
                        continue;
                    const Move m(from, to, promo);
                    const bool got = gen.isPseudoLegal(pos, m);
                    if (got != listed[from][to][promo]) {
                        ADD_FAILURE() << TextIO::toFEN(pos) << " move " << support::coord(m) << " promo " << promo
                                      << ": listed " << listed[from][to][promo];
                        return list;
                    }
                    inList += got;
                }
        }
        positions++;
        return list;
    }
};

}  // namespace

TEST(MoveGenPseudoLegalTest, SuitePositionsAndRandomContinuations) {
    Checker c;
    std::mt19937 rng(1234);
    for (const Position& start : support::suitePositions())
        for (int walk = 0; walk < 2; walk++)
            support::randomWalk(start, 8, rng, [&](Position& pos) { return c.check(pos); });
    EXPECT_GT(c.positions, 5000);
    EXPECT_GT(c.kingCaptureBoards, 100);
    // Words outside the board never count, however they are read.
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    for (const Move& m : {Move(-1, 16, 0), Move(8, 64, 0), Move(8, -128, 0), Move(100, 16, 0)})
        EXPECT_FALSE(c.gen.isPseudoLegal(start, m)) << int(m.from) << " " << int(m.to);
}

// Pawns on the edge ranks, several kings, en passant squares with and without the pawn that
// made them, castling rights with anything in the way or under attack.
TEST(MoveGenPseudoLegalTest, OddBoards) {
    Checker c;
    const char* fens[] = {
        "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
        "r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3 0 1",
        "rn2k1nr/8/8/8/8/8/8/R1B1KB1R w KQkq - 0 1",
        "r3k2r/8/8/8/8/5b2/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq e3 0 1",
        "nnnnnnnn/nnnnnnnn/8/8/7K/8/NNNNNNNN/NNNNkNNN b - - 0 1",
    };
    for (const char* fen : fens)
        c.check(TextIO::readFEN(fen));
    std::mt19937 rng(77);
    for (int board = 0; board < 400; board++)
        c.check(support::oddBoard(rng));
    EXPECT_GT(c.kingCaptureBoards, 100);
}
