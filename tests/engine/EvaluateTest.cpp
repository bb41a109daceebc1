#include <gtest/gtest.h>

#include "chess/board/TextIO.h"
#include "chess/engine/Evaluate.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

struct TermCase {
    const char* fen;
    int expected;
    const char* why;
};

Move mv(const char* from, const char* to) {
    return Move(TextIO::getSquare(from), TextIO::getSquare(to), Piece::EMPTY);
}

// Runs the steps every term depends on: material, then the pass that fills the pawn arrays.
int prepare(Evaluate& ev, const Position& pos) {
    ev.computeMaterial(pos);
    return ev.pieceSquareEval(pos);
}

}  // namespace

TEST(EvaluateTest, InitialPositionIsZeroForEitherSide) {
    Evaluate ev;
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_EQ(ev.evalPos(pos), 0);
    pos.setWhiteMove(false);
    EXPECT_EQ(ev.evalPos(pos), 0);

    EXPECT_EQ(ev.material(pos, true), 4800);  // Q 1200 + 2R 1200 + 2B 800 + 2N 800 + 8P 800
    EXPECT_EQ(ev.material(pos, false), 4800);
    EXPECT_EQ(ev.wMtrlPawns, 800);
    EXPECT_EQ(ev.bMtrlPawns, 800);
}

TEST(EvaluateTest, AfterE4) {
    Evaluate ev;
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    UndoInfo ui;
    pos.makeMove(mv("e2", "e4"), ui);

    // psq +23 (pawn -7/2=-3 -> 32/2=16 gains 19, queen sees e2-h5 +4), shelter -30, bishop f1 sees 5 squares: 2*5
    // = +10, so 3 for White and -3 with Black to move.
    EXPECT_EQ(ev.evalPos(pos), -3);

    EXPECT_EQ(prepare(ev, pos), 23);
    EXPECT_EQ(ev.tradeBonus(pos), 0);
    EXPECT_EQ(ev.castleBonus(pos), 0);
    EXPECT_EQ(ev.computePawnStructure(pos), 0);
    EXPECT_EQ(ev.rookBonus(pos), 0);
    EXPECT_EQ(ev.kingSafety(pos), -30);  // shelter 2+2 (d2, f2): 15*4 - 90, scale (4000-1000)/3000 = 1
    EXPECT_EQ(ev.bishopEval(pos, 0), 10);
    EXPECT_EQ(ev.endGameEval(pos, 3), 3);

    pos.setWhiteMove(true);
    EXPECT_EQ(ev.evalPos(pos), 3);
}

TEST(EvaluateTest, Interpolate) {
    EXPECT_EQ(Evaluate::interpolate(-1, 0, 10, 100, 20), 10);  // below x1
    EXPECT_EQ(Evaluate::interpolate(0, 0, 10, 100, 20), 10);   // at x1
    EXPECT_EQ(Evaluate::interpolate(50, 0, 10, 100, 20), 15);
    EXPECT_EQ(Evaluate::interpolate(100, 0, 10, 100, 20), 20);  // at x2
    EXPECT_EQ(Evaluate::interpolate(101, 0, 10, 100, 20), 20);  // above x2
    // 0 + 1*(-2)/3 truncates toward zero
    EXPECT_EQ(Evaluate::interpolate(1, 0, 0, 3, -2), 0);
    // 24 + 400*(10-24)/2600 = 24 - 2
    EXPECT_EQ(Evaluate::interpolate(1000, 600, 24, 3200, 10), 22);
}

TEST(EvaluateTest, Mobility) {
    // Rook d4, own pawn d6, enemy knight b4: up d5 = 1, down d3..d1 = 3, left c4 = 1, right e4..h4 = 4.
    Position pos = TextIO::readFEN("4k3/8/3P4/8/1n1R4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(Evaluate::dirMobility(pos, 3, 3, 0, 1), 1);
    EXPECT_EQ(Evaluate::dirMobility(pos, 3, 3, -1, 0), 1);
    EXPECT_EQ(Evaluate::rookMobility(pos, 3, 3), 9);
    // Diagonals from d4: c5 b6 a7 = 3, e5 f6 g7 h8 = 4, c3 b2 a1 = 3, e3 f2 g1 = 3.
    EXPECT_EQ(Evaluate::bishopMobility(pos, 3, 3), 13);
}

TEST(EvaluateTest, PieceSquareEval) {
    const TermCase cases[] = {
        // bNP = Q+2R+2B = 3200: middle game for White. K e1 kt1 = 10, P d2 pt1 -7/2 = -3; black K e8 (wNP 0)
        // kt2 = -24, Q d8 qt1 0 + mobility (d7..d3 = 5, c7 b6 a5 = 3, e7 f6 g5 h4 = 4) = -12;
        // rooks a8/h8 rt1 0, bishops c8/f8 bt1 0. 10 - 3 - 24 - 12 = -29
        {"r1bqkb1r/8/8/8/8/8/3P4/4K3 w - - 0 1", -29, "mid-game pawn halved toward zero"},
        // bMtrl 0: K e1 kt2 24, R a1 rt1 0, N g1 nt2 -40; black K e8 with wNP 1000:
        // 24 + 400*(10-24)/2600 = 22. 24 - 40 - 22 = -38
        {"4k3/8/8/8/8/8/8/R3K1N1 w - - 0 1", -38, "end-game knight, blended king"},
        // K e1 kt2 24; R a7 rt1 10 * 3 black pawns / 6 = 5; black K e8 (wNP 600) kt2 24;
        // black pawns a2 b2 c2 pt2 50/2 + 80/2 + 90/2 = 110. 24 + 5 - 24 - 110 = -105
        {"4k3/R7/8/8/8/8/ppp5/4K3 w - - 0 1", -105, "rook scaled by enemy pawns"},
        // bMtrl = Q+R = 1800 blends the knights, but N d4 reads 20 and N a1 -50 in both tables.
        // K e1: bNP 1800: 24 + 1200*(10-24)/2600 = 24 - 6 = 18.
        // Black K e8: wNP 800 -> 24 + 200*(-14)/2600 = 24 - 1 = 23. Q d8: 0 + (c8 b8 a8 = 3, d7..d5 = 3, e7 f6
        // g5 h4 = 4, c7 b6 a5 = 3) = 13. R h8: rt1[7][7] 0. 20 - 50 + 18 - 23 - 13 - 0 = -48
        {"3qk2r/8/8/8/3N4/8/8/N3K3 w - - 0 1", -48, "knights in the blend"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        EXPECT_EQ(prepare(ev, pos), c.expected) << c.why << ": " << c.fen;
    }
}

TEST(EvaluateTest, PawnArrays) {
    Evaluate ev;
    prepare(ev, TextIO::readFEN("4k3/p7/p7/8/8/P7/P7/4K3 w - - 0 1"));
    EXPECT_EQ(ev.nPawns[0][0], 2);
    EXPECT_EQ(ev.nPawns[1][0], 2);
    EXPECT_EQ(ev.firstPawn[0][0], 1);  // rearmost white pawn a2
    EXPECT_EQ(ev.firstPawn[1][0], 6);  // rearmost black pawn a7
    EXPECT_EQ(ev.firstPawn[0][1], 7);
    EXPECT_EQ(ev.firstPawn[1][1], 0);
}

TEST(EvaluateTest, PawnsOnTheEdgeRanks) {
    // A board no FEN holds, built square by square: white pawns b8 and b6, a black pawn d1.
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    pos.setPiece(TextIO::getSquare("b8"), Piece::WPAWN);
    pos.setPiece(TextIO::getSquare("b6"), Piece::WPAWN);
    pos.setPiece(TextIO::getSquare("d1"), Piece::BPAWN);
    Evaluate ev;
    // Only b6 scores (end-game 64 halved): the tables' edge rows are empty.
    EXPECT_EQ(prepare(ev, pos), 32);
    // Doubled b-pawns -20, one island each. Passed pawns are looked for on ranks 2 to 7, so b6 is
    // White's pawn on the b-file and d1 is not looked at: b6 passed, 20 + 4*5, doubled against no pieces.
    EXPECT_EQ(ev.computePawnStructure(pos), 60);

    // A black pawn on c8 blocks b6 from the edge rank.
    pos.setPiece(TextIO::getSquare("c8"), Piece::BPAWN);
    EXPECT_EQ(prepare(ev, pos), 32);
    EXPECT_EQ(ev.nPawns[0][1], 2);
    EXPECT_EQ(ev.firstPawn[0][1], 5);
    EXPECT_EQ(ev.nPawns[1][2], 1);
    EXPECT_EQ(ev.firstPawn[1][2], 7);
    EXPECT_EQ(ev.nPawns[1][3], 1);
    EXPECT_EQ(ev.firstPawn[1][3], 0);
    EXPECT_EQ(ev.computePawnStructure(pos), -20);
}

TEST(EvaluateTest, TradeBonus) {
    const TermCase cases[] = {
        // delta 600: a = interpolate(400, 0, -180, 600, 0) = -180 + 400*180/600 = -60;
        // b = interpolate(400, 0, 180, 4000, 0) = 180 - 400*180/4000 = 162. -60 + 162 = 102
        {"4k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1", 102, "White ahead"},
        {"r3k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", -102, "Black ahead"},
        {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 0, "level"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        prepare(ev, pos);
        EXPECT_EQ(ev.tradeBonus(pos), c.expected) << c.why;
    }
}

TEST(EvaluateTest, CastleBonus) {
    const TermCase cases[] = {
        // bNP 3200: k = 14 + 5 = 19. White short free: wd 2; Black long only, b8 c8 d8 full: bd 5. 19/2 - 19/5 = 6
        {"rnbqk2r/8/8/8/8/8/8/RNBQK2R w Kq - 0 1", 6, "rights and free squares"},
        // No rights anywhere: 19/100 - 19/100
        {"rnbqk2r/8/8/8/8/8/8/RNBQK2R w - - 0 1", 0, "no rights"},
        // Black rights only, short side free: 19/100 - 19/2 = -9
        {"rnbqk2r/8/8/8/8/8/8/RNBQK2R w k - 0 1", -9, "Black only"},
        // bNP 0: k = -16 + 5 = -11 <= 0, so nothing
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 0, "end game"},
    };
    for (const auto& c : cases) {
        for (bool chess960 : {false, true}) {
            Evaluate ev;
            Position pos = TextIO::readFEN(c.fen, chess960);
            prepare(ev, pos);
            EXPECT_EQ(ev.castleBonus(pos), c.expected) << c.why << (chess960 ? " as Chess960" : "");
        }
    }
}

// In Chess960 the distance counts the squares the king's and the rook's ways need empty.
TEST(EvaluateTest, CastleBonusOfChess960) {
    const TermCase cases[] = {
        // White b1 to c1 with a1 to d1, or to g1 with h1 to f1, both free: 19/2 - 19/100
        {"rnbqk2r/8/8/8/8/8/8/RK5R w HA - 0 1", 9, "both ways free"},
        // A knight on c1 stands in both ways: 19/3
        {"rnbqk2r/8/8/8/8/8/8/RKN4R w HA - 0 1", 6, "one piece in both ways"},
        // Only the right of the king's side, with c1 and d1 taken on the king's way: 19/4
        {"rnbqk2r/8/8/8/8/8/8/RKNB3R w H - 0 1", 4, "one way, two pieces in it"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        ASSERT_TRUE(pos.isChess960());
        prepare(ev, pos);
        EXPECT_EQ(ev.castleBonus(pos), c.expected) << c.why;
    }
}

// Every Chess960 start position is the same for both sides, its castling and king shelter too.
TEST(EvaluateTest, Chess960StartPositionsAreLevel) {
    Evaluate ev;
    for (int n = 0; n < 960; n++)
        EXPECT_EQ(ev.evalPos(TextIO::readFEN(TextIO::chess960StartFEN(n))), 0) << n;
}

// Standard chess read as Chess960 keeps every value of the evaluation.
TEST(EvaluateTest, Chess960ModeKeepsStandardValues) {
    Evaluate ev;
    for (const std::string& line : support::suiteLines("perftsuite.epd")) {
        const std::string fen = support::positionOf(line);
        EXPECT_EQ(ev.evalPos(TextIO::readFEN(fen, true)), ev.evalPos(TextIO::readFEN(fen))) << fen;
    }
}

TEST(EvaluateTest, PawnStructure) {
    const TermCase cases[] = {
        // Doubled a-pawns -20, islands a and c -30; passers a3 20+8, c2 20+4, doubled against no pieces: 2*52.
        // -20 - 30 + 104 = 54
        {"4k3/8/8/8/8/P7/P1P5/4K3 w - - 0 1", 54, "doubled, islands, passers"},
        // One island each. b3 passed 20+8; c4 blocked by d5 beside its path; d5 blocked by c4. 2*28 = 56
        {"4k3/8/8/3p4/2P5/1P6/8/4K3 w - - 0 1", 56, "blocked passers"},
        // b4 passed 20+12, c5 passed and protected by b4 35+16; island -15. -15 + 2*83 = 151
        {"4k3/8/8/2P5/1P6/8/8/4K3 w - - 0 1", 151, "protected passer"},
        // Black e2 passed 20+4*6 = 44; White Q+R = 1800 so it counts once; Black island +15. 15 - 44 = -29
        {"4k3/8/8/8/8/8/4p3/QR2K3 w - - 0 1", -29, "black passer, scaled"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        prepare(ev, pos);
        EXPECT_EQ(ev.computePawnStructure(pos), c.expected) << c.why;
    }
}

TEST(EvaluateTest, RookBonus) {
    // a1: own pawn on a2, no file bonus, mobility b1 c1 d1 = 3/2 = 1. h1: open file 25, mobility h2..h8 + g1 f1
    // = 9/2 = 4. Black d8: half-open (white d3) 12, mobility c8 b8 a8 + d7..d4 = 7/2 = 3.
    // 1 + 29 - 15 = 15
    Evaluate ev;
    Position pos = TextIO::readFEN("3rk3/8/8/8/8/3P4/P7/R3K2R w - - 0 1");
    prepare(ev, pos);
    EXPECT_EQ(ev.rookBonus(pos), 15);
}

TEST(EvaluateTest, KingSafety) {
    const TermCase cases[] = {
        // King b1: files b and c only (a2 ignored): shelter 2+2, open 2 (Black has no pawns).
        // 60 - 40 - 90 = -70, scaled by wNP 2800: 1800*(-70)/3000 = -42
        {"4k3/8/8/8/8/8/PPP5/1K1Q1RRB w - - 0 1", -42, "king on the b-file"},
        // Black king g8 behind f7 g7 h7: shelter 6, open 3 -> 90 - 60 - 90 = -60, bNP 4000 scale 1 -> +60
        {"rnbqnrk1/4bppp/8/8/8/8/8/4K3 w - - 0 1", 60, "king on the g-file"},
        // Two rows of pawns: shelter 9 capped at 6, open 3 -> -60 at wNP 4000
        {"4k3/8/8/8/8/NB3PPP/5PPP/RNBQ1RK1 w - - 0 1", -60, "shelter capped"},
        // Black king e6 off its ranks: -90 at full material, counted for White as +90
        {"rnbq1bnr/8/4k3/8/8/8/8/4K3 w - - 0 1", 90, "king left its ranks"},
        // Only a rook and a bishop: no term at all
        {"4k3/8/8/8/4K3/8/8/RB6 w - - 0 1", 0, "too little material"},
        // f: f2 +2, f3 +1, enemy f4 -1; g: g2 +2, enemy g3 -2; h: enemy h2 -2, h3 +1. Shelter 1, open 0
        // (black f7 g7 h7). 15 - 90 = -75 at wNP 4000
        {"4k3/5ppp/8/8/5p2/5PpP/NB3PPp/RNBQ1RK1 w - - 0 1", -75, "enemy pawns in the shelter"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        prepare(ev, pos);
        EXPECT_EQ(ev.kingSafety(pos), c.expected) << c.why;
    }
}

TEST(EvaluateTest, BishopEval) {
    struct Case {
        const char* fen;
        int score;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        // c1 sees b2 a3 + d2..h6 = 7, f1 sees e2..a6 + g2 h3 = 7: 2*14 = 28, pair 36 - 0 = 36
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 0, 64, "pair without pawns"},
        // The pawns on rank 2 block both bishops; with eight pawns the pair is worth 36 - 16 = 20
        {"4k3/8/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1", 0, 20, "pair with eight pawns"},
        // Opposite colours, only the bishops: mobility 14 - 14, half = 100/2, damped fully: -50
        {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 100, -50, "opposite bishops alone"},
        // Plus a rook each: 2000 of pieces, half 150 - 150*1200/3600 = 100
        {"r1b1k3/8/8/8/8/8/8/R1B1K3 w - - 0 1", 300, -100, "opposite bishops with rooks"},
        // Same colour (c1 dark, f8 dark): no damping. c1 7, f8 sees e7..a3 + g7 h6 = 7
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", 100, 0, "same-coloured bishops"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        prepare(ev, pos);
        EXPECT_EQ(ev.bishopEval(pos, c.score), c.expected) << c.why;
    }
}

TEST(EvaluateTest, BishopOnDark) {
    EXPECT_FALSE(Evaluate::bishopOnDark(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - 0 1")));
    // The first bishop from a1 onward decides: f1 (light) before the black one on c3 (dark)
    EXPECT_FALSE(Evaluate::bishopOnDark(TextIO::readFEN("4k3/8/8/8/8/2b5/8/4KB2 w - - 0 1")));
    // c1 (dark) before d3 (light)
    EXPECT_TRUE(Evaluate::bishopOnDark(TextIO::readFEN("4k3/8/8/8/8/3b4/8/2B1K3 w - - 0 1")));
}

TEST(EvaluateTest, EndGameRules) {
    struct Case {
        const char* fen;
        int score;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 100, 2, "bare kings: /50"},
        {"4k3/8/8/8/8/8/8/3NKb2 w - - 0 1", -260, -5, "a minor each, no pawns: /50"},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 700, 14, "two knights: /50"},
        {"4k3/8/8/8/8/8/P7/1NN1K3 w - - 0 1", 800, 16, "two knights with pawns: still /50"},
        // KBN, light bishop f1: lone king a8 has D 0, so 500/10 + 400 + 400 + 300 + 70
        {"k7/8/8/8/8/8/8/1N2KB2 w - - 0 1", 500, 1220, "KBN, king in the right corner"},
        // King d5: distToH1A8[3][3] = 6 -> 1220 - 60
        {"8/8/8/3k4/8/8/8/1N2KB2 w - - 0 1", 500, 1160, "KBN, king in the centre"},
        // Dark bishop c1: a1 is the target corner (D 0), a8 is far (D 7)
        {"8/8/8/8/8/8/8/k1B1K1N1 w - - 0 1", 500, 1220, "KBN dark bishop, king a1"},
        {"k7/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 500, 1150, "KBN dark bishop, king a8"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 500, 800, "KR vs K: +300"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", -20, 280, "KR vs K, +300 whatever the sign"},
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", 600, 900, "KQ vs KR: +300"},
        {"3bk3/8/8/8/8/8/8/R3K3 w - - 0 1", 200, 25, "KR vs KB: /8"},
        {"3bk3/8/8/8/8/8/P7/R3K3 w - - 0 1", 200, 200, "White pawns keep the score"},
        {"4k3/p7/8/8/8/8/8/Q3K3 w - - 0 1", 200, 200, "queen against a pawn keeps the score"},
        {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", -500, -800, "K vs KR: -300"},
        {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", 100, 12, "K vs KR with a positive score: /8"},
        {"4k3/8/8/8/8/8/8/1nn1K3 w - - 0 1", -700, -14, "two black knights: /50"},
        // Black KBN, light bishop e8; White king on h1 (D 0): -50 - 1170
        {"3kbn2/8/8/8/8/8/8/7K w - - 0 1", -500, -1220, "black KBN"},
        {"3rk3/8/8/8/8/8/8/3BK3 w - - 0 1", -200, -25, "KB vs KR: /8"},
        {"3rk3/p7/8/8/8/8/8/3BK3 w - - 0 1", -200, -200, "Black pawns keep the score"},
        {"3rk3/8/8/8/8/8/8/3BK3 w - - 0 1", 200, 25, "KB vs KR, positive: White rule /8"},
    };
    for (const auto& c : cases) {
        Evaluate ev;
        Position pos = TextIO::readFEN(c.fen);
        ev.computeMaterial(pos);
        EXPECT_EQ(ev.endGameEval(pos, c.score), c.expected) << c.why << ": " << c.fen;
    }
}

TEST(EvaluateTest, WholeEvaluationOfSmallEndings) {
    Evaluate ev;
    // K d4 vs K a8: kt2 48 - 0 = 48, no other term; bare kings give 48/50 = 0
    EXPECT_EQ(ev.evalPos(TextIO::readFEN("k7/8/8/8/3K4/8/8/8 w - - 0 1")), 0);
    // KR vs K, Black to move: material 600, K e1 24 - K e8 (wNP 600) 24, R a1 0, rook a-file open 25 +
    // mobility (a2..a8 7, b1 c1 d1 3) 10/2 = 5, trade: a = interpolate(0, 0, -180, 600, 0) = -180,
    // b = interpolate(0, 0, 180, 4000, 0) = 180; castling 0. 600 + 30 = 630, +300 = 930, Black to move: -930
    EXPECT_EQ(ev.evalPos(TextIO::readFEN("4k3/8/8/8/8/8/8/R3K3 b - - 0 1")), -930);
}
