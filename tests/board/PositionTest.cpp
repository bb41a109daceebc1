/*
 * Checks the board's making and unmaking of moves against independent computations of the same
 * state. A slow make built on the public setters serves as the reference, and a board refilled
 * square by square confirms the derived sets and the key; random walks feed moves to both
 * comparisons. Other tests pin Zobrist keys to fixed numbers, because the key updated move by move
 * has to equal the one computed from scratch. The rest damage single fields to see the consistency
 * check fail, and compare the predicted key with the one after the move.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/Position.h"
#include "chess/board/TextIO.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::mv;

namespace {

// makeMove written out step by step with the public setters only, the plain way.
void referenceMakeMove(Position& pos, const Move& move, UndoInfo& ui) {
    // The side to move is read once here, because the last step flips it and the steps between
    // depend on the mover's colour.
    const bool wtm = pos.whiteMove;
    const int king = wtm ? Piece::WKING : Piece::BKING;
    const int rook = wtm ? Piece::WROOK : Piece::BROOK;
    const int pawn = wtm ? Piece::WPAWN : Piece::BPAWN;
    const int oppRook = wtm ? Piece::BROOK : Piece::WROOK;
    const int oppPawn = wtm ? Piece::BPAWN : Piece::WPAWN;
    const int k0 = wtm ? 4 : 60;
    // The undo data has to be taken before the first setter runs, since the setters change the
    // key, the rights and the en passant square. For an en passant capture the destination is
    // empty, so capturedPiece is EMPTY here.
    ui.capturedPiece = pos.squares[move.to];
    ui.castleMask = pos.castleMask;
    ui.epSquare = pos.epSquare;
    ui.halfMoveClock = pos.halfMoveClock;
    ui.fullMoveCounter = pos.fullMoveCounter;
    ui.hashKey = pos.hashKey;
    // Captures and pawn moves reset the clock. Otherwise it stops at INT_MAX instead of
    // overflowing, which the positions with a clock of 2147483647 exercise.
    if (ui.capturedPiece != Piece::EMPTY || pos.squares[move.from] == pawn)
        pos.halfMoveClock = 0;
    else if (pos.halfMoveClock < INT_MAX)
        pos.halfMoveClock++;
    if (!wtm && pos.fullMoveCounter < INT_MAX)
        pos.fullMoveCounter++;
    // A king leaving its home square by two files is castling, so the rook moves too: e1 to g1 is
    // 4 to 6 and takes the rook from 7 to 5, while e1 to c1 takes it from 0 to 3. Whatever the
    // king's destination, both rights of its side go; masking with 12 keeps Black's bits and with
    // 3 White's.
    if (move.from == k0 && pos.squares[k0] == king) {
        if (move.to == k0 + 2) {
            pos.setPiece(k0 + 1, pos.squares[k0 + 3]);
            pos.setPiece(k0 + 3, Piece::EMPTY);
        } else if (move.to == k0 - 2) {
            pos.setPiece(k0 - 1, pos.squares[k0 - 4]);
            pos.setPiece(k0 - 4, Piece::EMPTY);
        }
        pos.setCastleMask(pos.castleMask & (wtm ? 12 : 3));
    }
    // The castling bit tied to each corner: 1 for a1, 2 for h1, 4 for a8 and 8 for h8. Other
    // squares hold 0, so masking with their complement changes nothing.
    const int cornerBit[64] = {1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 8};
    // Both rook tests read the squares before the move is carried out. A rook going from a1 to
    // take a rook on a8 loses bit 1 for its own side and bit 4 for the other, so 15 becomes 10.
    if (pos.squares[move.from] == rook)
        pos.setCastleMask(pos.castleMask & ~cornerBit[move.from]);
    if (pos.squares[move.to] == oppRook)
        pos.setCastleMask(pos.castleMask & ~cornerBit[move.to]);
    // The old square is kept because it must be cleared on the board before a new one can be set,
    // yet the capture test below still needs it. With no old square it is -1, which matches no
    // destination.
    const int prevEp = pos.epSquare;
    pos.setEpSquare(-1);
    if (pos.squares[move.from] == pawn) {
        const int step = wtm ? 8 : -8;
        const int x = Position::getX(move.to);
        if (move.to - move.from == 2 * step) {
            // The file tests stop the neighbour lookup from wrapping to another rank: for a pawn
            // landing on a4, square 24, index 23 would be h3. After e2 to e4 the square passed
            // over is 12 + 8 = 20.
            if ((x > 0 && pos.squares[move.to - 1] == oppPawn) || (x < 7 && pos.squares[move.to + 1] == oppPawn))
                pos.setEpSquare(move.from + step);
        } else if (move.to == prevEp) {
            // The captured pawn stands one step behind the destination: e5 takes d6 goes from 36
            // to 43 and empties 35.
            pos.setPiece(move.to - step, Piece::EMPTY);
        }
    }
    // The origin is copied before it is emptied, and a promotion then replaces the pawn already
    // placed on the destination.
    pos.setPiece(move.to, pos.squares[move.from]);
    pos.setPiece(move.from, Piece::EMPTY);
    if (move.promoteTo != Piece::EMPTY)
        pos.setPiece(move.to, move.promoteTo);
    pos.setWhiteMove(!wtm);
}

// Gives failure messages the two squares followed by the promotion piece as a number.
std::string name(const Move& m) {
    return TextIO::squareToString(m.from) + TextIO::squareToString(m.to) + std::to_string(m.promoteTo);
}

// Every field, the derived square sets included.
::testing::AssertionResult sameState(const Position& a, const Position& b) {
    // The groups are compared in turn and the first difference decides the message, so a failure
    // tells which part of the state went wrong. The arrays are compared byte by byte over their
    // whole size.
    if (!a.equals(b))
        return ::testing::AssertionFailure() << "board, flags, clocks or key differ";
    if (a.wKingSq != b.wKingSq || a.bKingSq != b.bKingSq)
        return ::testing::AssertionFailure() << "king squares differ";
    if (std::memcmp(a.pieceBB, b.pieceBB, sizeof a.pieceBB) != 0 ||
        std::memcmp(a.pieceCount, b.pieceCount, sizeof a.pieceCount) != 0 ||
        std::memcmp(a.colourBB, b.colourBB, sizeof a.colourBB) != 0 ||
        std::memcmp(a.sideByFile, b.sideByFile, sizeof a.sideByFile) != 0)
        return ::testing::AssertionFailure() << "derived square sets differ";
    return ::testing::AssertionSuccess();
}

// The same position set up square by square on an empty board.
Position rebuilt(const Position& pos) {
    // Going through the setters builds the key and the derived sets anew, independently of how pos
    // reached its state. The clocks are plain assignments.
    Position r;
    for (int sq = 0; sq < 64; sq++)
        r.setPiece(sq, pos.squares[sq]);
    r.setWhiteMove(pos.whiteMove);
    r.setCastleMask(pos.castleMask);
    r.setEpSquare(pos.epSquare);
    r.halfMoveClock = pos.halfMoveClock;
    r.fullMoveCounter = pos.fullMoveCounter;
    return r;
}

}  // namespace

// Every key of the table, in the order they are drawn, hashed into one pinned value: the table
// built in its own translation unit must be the one the board has always used, bit for bit.
TEST(PositionTest, WholeKeyTablePinned) {
    const ZobristKeys& k = zobristKeys;
    std::uint64_t h = 0;
    int n = 0;
    // Each key is compared with the generator's value for its position n, so a failure names the
    // key. Xor followed by multiplication makes h depend on the order as well, and the unsigned
    // product simply wraps. The pinned h also catches a change that alters the generator and the
    // table alike.
    auto mix = [&](std::int64_t v) {
        EXPECT_EQ(v, ZobristKeys::getRandomHashVal(n)) << "key " << n;
        h = (h ^ std::uint64_t(v)) * 0x100000001B3ULL;
        n++;
    };
    for (const auto& piece : k.psHashKeys)
        for (std::int64_t v : piece)
            mix(v);
    mix(k.whiteHashKey);
    for (std::int64_t v : k.castleHashKeys)
        mix(v);
    for (std::int64_t v : k.epHashKeys)
        mix(v);
    for (std::int64_t v : k.moveCntKeys)
        mix(v);
    EXPECT_EQ(959, n);
    EXPECT_EQ(0x7281BA344ED70CDBULL, h);
}

TEST(PositionTest, ReferenceKeys) {
    EXPECT_EQ(std::uint64_t(Position::getRandomHashVal(0)), 0xD7F5BAE778359690ULL);
    EXPECT_EQ(std::uint64_t(Position::psHashKeys[0][0]), 0xD7F5BAE778359690ULL);
    EXPECT_EQ(std::uint64_t(Position::whiteHashKey), 0xC98143A7869AA213ULL);
    EXPECT_EQ(std::uint64_t(Position().zobristHash()), 0x3824887453435841ULL);

    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_EQ(pos.zobristHash(), -1100549336306736929LL);
    EXPECT_EQ(pos.getCastleMask(), 15);
    EXPECT_EQ(pos.getEpSquare(), -1);

    UndoInfo ui;
    // No black pawn stands beside e4, so the double step leaves no en passant square. The key is
    // then checked twice: against a fixed number, and against a full computation from the board.
    pos.makeMove(mv("e2", "e4"), ui);
    EXPECT_EQ(pos.getEpSquare(), -1);
    EXPECT_EQ(std::uint64_t(pos.zobristHash()), 0xFCB1E06BEEDA68BFULL);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
}

TEST(PositionTest, SquareHelpersAndMoves) {
    EXPECT_EQ(Position::getSquare(4, 0), 4);
    EXPECT_EQ(Position::getSquare(7, 7), 63);
    EXPECT_EQ(Position::getX(63), 7);
    EXPECT_EQ(Position::getY(63), 7);
    EXPECT_TRUE(Position::darkSquare(0, 0));
    EXPECT_FALSE(Position::darkSquare(7, 0));
    // An empty square counts as white here, so code that asks for the colour must rule out EMPTY
    // separately.
    EXPECT_TRUE(Piece::isWhite(Piece::EMPTY));
    EXPECT_TRUE(Piece::isWhite(Piece::WPAWN));
    EXPECT_FALSE(Piece::isWhite(Piece::BKING));

    // Both codes fit from * 1024 + to * 16 + promotion: 12 * 1024 + 28 * 16 = 12736, and 52 * 1024
    // + 60 * 16 = 54208 leaves 2 for the queen.
    EXPECT_EQ(Move(12, 28, 0).hashCode(), 12736);
    EXPECT_EQ(Move(52, 60, Piece::WQUEEN).hashCode(), 54210);
    EXPECT_TRUE(Move(12, 28, 0, 5).equals(Move(12, 28, 0, -7)));
    EXPECT_FALSE(Move(52, 60, Piece::WQUEEN).equals(Move(52, 60, Piece::WKNIGHT)));

    MoveList list = {Move(0, 1, 0, 10), Move(0, 2, 0, -5), Move(0, 3, 0, 30)};
    // SortByScore puts the highest score first.
    std::stable_sort(list.begin(), list.end(), Move::SortByScore());
    EXPECT_EQ(list[0].score, 30);
    EXPECT_EQ(list[1].score, 10);
    EXPECT_EQ(list[2].score, -5);
}

TEST(PositionTest, EnPassantSquareOnlyWhenCapturable) {
    Position pos = TextIO::readFEN("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    UndoInfo ui;
    pos.makeMove(mv("e2", "e4"), ui);
    EXPECT_EQ(pos.getEpSquare(), 20);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
    Position noPawn = TextIO::readFEN("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    noPawn.makeMove(mv("e2", "e4"), ui);
    EXPECT_EQ(noPawn.getEpSquare(), -1);
    // The two boards differ in the pawn on d4, square 27, and in the en passant state. Empty
    // squares have keys too, so both the pawn's and the empty square's key are cancelled. What
    // remains is the key of the e-file, index 4 + 1 = 5, against index 0 for no square.
    EXPECT_EQ(pos.zobristHash() ^ noPawn.zobristHash() ^ Position::psHashKeys[Piece::BPAWN][27] ^
                  Position::psHashKeys[Piece::EMPTY][27],
              Position::epHashKeys[5] ^ Position::epHashKeys[0]);
}

// Every kind of move is undone exactly, key and clocks included.
TEST(PositionTest, MakeUnmakeRestoresEverything) {
    struct Case {
        const char* fen;
        Move move;
    };
    // The cases cover castling on both wings, rook captures that cost both sides a right, en
    // passant, promotions with and without capture, and a quiet move.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", mv("e1", "g1")},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", mv("e1", "c1")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", mv("e8", "g8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", mv("e8", "c8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", mv("a1", "a8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", mv("h8", "h1")},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", mv("e5", "d6")},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2", mv("e4", "d3")},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7", "e8", Piece::WQUEEN)},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", mv("e7", "d8", Piece::WKNIGHT)},
        {"4k3/8/8/8/8/8/4p3/3RK3 b - - 0 1", mv("e2", "d1", Piece::BROOK)},
        {"4k3/8/8/8/8/8/4p3/4K2R b - - 0 1", mv("e2", "e1", Piece::BBISHOP)},
        {TextIO::startPosFEN, mv("g1", "f3")},
    };
    for (const Case& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const Position before(pos);
        UndoInfo ui;
        pos.makeMove(c.move, ui);
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash()) << c.fen;
        pos.unMakeMove(c.move, ui);
        EXPECT_TRUE(pos.equals(before)) << c.fen;
        EXPECT_EQ(pos.wKingSq, before.wKingSq) << c.fen;
        EXPECT_EQ(pos.bKingSq, before.bKingSq) << c.fen;
    }
}

TEST(PositionTest, CastlingRightsAndCounters) {
    Position pos = TextIO::readFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    UndoInfo ui;
    pos.makeMove(mv("e1", "g1"), ui);
    EXPECT_EQ(pos.getPiece(TextIO::getSquare("f1")), Piece::WROOK);
    EXPECT_EQ(pos.getPiece(TextIO::getSquare("h1")), Piece::EMPTY);
    // White's bits 1 and 2 are gone, and Black's 4 + 8 = 12 remain.
    EXPECT_EQ(pos.getCastleMask(), 12);
    EXPECT_EQ(pos.fullMoveCounter, 1);
    pos.unMakeMove(mv("e1", "g1"), ui);
    EXPECT_EQ(pos.getPiece(TextIO::getSquare("h1")), Piece::WROOK);
    EXPECT_EQ(pos.getCastleMask(), 15);

    // The unmake above restored all four rights, so each copy starts from 15. The shared ui is
    // overwritten by each move, as none of these is taken back.
    Position a1 = pos;
    a1.makeMove(mv("a1", "a2"), ui);
    EXPECT_EQ(a1.getCastleMask(), 15 & ~1);
    Position h8 = pos;
    h8.makeMove(mv("h1", "h8"), ui);
    EXPECT_EQ(h8.getCastleMask(), 15 & ~2 & ~8);
    Position king = pos;
    king.makeMove(mv("e1", "e2"), ui);
    EXPECT_EQ(king.getCastleMask(), 12);
    // The full move counter rises only after Black's move, so it reaches 2 here and not after the
    // white king's step.
    king.makeMove(mv("e8", "e7"), ui);
    EXPECT_EQ(king.fullMoveCounter, 2);
}

TEST(PositionTest, HistoryHashAndDrawRuleEquality) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    // The clock enters the history key only from 80 on, and the index is capped at 100, so a clock
    // of 150 uses entry 100. Below that range, positions differing only in their clock share one
    // key.
    pos.halfMoveClock = 79;
    EXPECT_EQ(pos.historyHash(), pos.zobristHash());
    pos.halfMoveClock = 80;
    EXPECT_EQ(pos.historyHash(), pos.zobristHash() ^ Position::moveCntKeys[80]);
    pos.halfMoveClock = 150;
    EXPECT_EQ(pos.historyHash(), pos.zobristHash() ^ Position::moveCntKeys[100]);

    Position other = TextIO::readFEN(TextIO::startPosFEN);
    // The boards differ only in the clock, 150 against 0: the draw rule comparison ignores it,
    // while equals does not.
    EXPECT_TRUE(pos.drawRuleEquals(other));
    EXPECT_FALSE(pos.equals(other));
}

namespace {

// Makes and unmakes every pseudo-legal move along a random walk of plies moves from pos,
// checking each against the reference; returns the number of moves checked.
int checkWalk(Position pos, const std::string& fen, int plies, std::mt19937& rng, MoveGen& gen) {
    int checked = 0;
    for (int ply = 0; ply < plies; ply++) {
        MoveList& moves = gen.pseudoLegalMoves(pos);
        for (const Move& m : moves) {
            // Three copies of the state meet here: before is what the unmake must restore, ref
            // receives the plain make, and pos itself the tested one. Since pos is restored after
            // each move, the list generated for it stays valid through the loop.
            const Position before(pos);
            Position ref(pos);
            UndoInfo ui, refUi;
            pos.makeMove(m, ui);
            referenceMakeMove(ref, m, refUi);
            EXPECT_TRUE(sameState(pos, ref)) << fen << " ply " << ply << " " << name(m);
            // A captured king leaves its square behind, which a rebuilt board cannot know.
            Position fresh = rebuilt(pos);
            if (ui.capturedPiece == Piece::WKING || ui.capturedPiece == Piece::BKING) {
                fresh.wKingSq = pos.wKingSq;
                fresh.bKingSq = pos.bKingSq;
            }
            EXPECT_TRUE(sameState(pos, fresh)) << fen << " ply " << ply << " " << name(m);
            pos.unMakeMove(m, ui);
            EXPECT_TRUE(sameState(pos, before)) << fen << " ply " << ply << " " << name(m);
            checked++;
        }
        if (moves.empty()) {
            // The list has to go back to the generator on this early exit too.
            gen.returnMoveList(moves);
            break;
        }
        // Illegal continuations too: the board only has to follow the moves it is given.
        const Move next = moves[rng() % moves.size()];
        // The chosen move was copied above, because moves refers to the generator's own list,
        // which must not be read after it is returned.
        gen.returnMoveList(moves);
        // Capturing a king would leave a board without one, so the walk ends before that move is
        // made.
        if (pos.getPiece(next.to) == Piece::WKING || pos.getPiece(next.to) == Piece::BKING)
            break;
        UndoInfo ui;
        pos.makeMove(next, ui);
    }
    return checked;
}

}  // namespace

// Every pseudo-legal move of the suite positions, of odd ones and of positions some random
// plies further on: makeMove agrees with the step-by-step version and with the board rebuilt
// from its squares, and unMakeMove brings back every field.
TEST(PositionTest, MakeUnmakeMatchesReferenceEverywhere) {
    std::vector<std::string> fens = {
        "QQQQkQQQ/8/8/8/8/8/8/4K3 b - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 99 2147483647",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 2147483647 2147483647",
        "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1",
        "4k3/8/8/8/8/8/8/r3K2r w - - 0 1",
        "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1",
    };
    // In the suite the position ends at the first semicolon; a line without one is taken whole, as
    // find then returns npos.
    for (const std::string& line : support::suiteLines("perftsuite.epd"))
        fens.push_back(line.substr(0, line.find(';')));

    // The fixed seed makes failures repeatable. One generator of random numbers runs through all
    // walks, so the eight from one position can take different paths.
    std::mt19937 rng(20240611);
    MoveGen gen;
    int checked = 0;
    for (const std::string& fen : fens)
        for (int walk = 0; walk < 8; walk++)
            checked += checkWalk(TextIO::readFEN(fen), fen, 10, rng, gen);
    EXPECT_GT(checked, 50000);
}

// The debug builds' board check: a board kept by the setters passes, and each kind of damage a
// wrong make or unmake could leave behind is caught.
TEST(PositionTest, ConsistencyCheckCatchesDamage) {
    const Position good = TextIO::readFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_TRUE(good.isConsistent());
    struct Damage {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(Position&);
    };
    // Each entry writes a field directly, bypassing the setters. Flipping whiteMove alone, for
    // example, leaves a key that still belongs to the other side.
    const Damage damages[] = {
        {"square changed behind the sets", [](Position& p) { p.squares[TextIO::getSquare("a2")] = Piece::EMPTY; }},
        {"piece set", [](Position& p) { p.pieceBB[Piece::WQUEEN] ^= 1; }},
        {"count", [](Position& p) { p.pieceCount[Piece::BPAWN]++; }},
        {"colour set", [](Position& p) { p.colourBB[1] = 0; }},
        {"file-major set", [](Position& p) { p.sideByFile[0] ^= 2; }},
        {"key", [](Position& p) { p.hashKey ^= 1; }},
        {"key after a side change", [](Position& p) { p.whiteMove = !p.whiteMove; }},
        {"king square", [](Position& p) { p.wKingSq = 64; }},
    };
    for (const Damage& d : damages) {
        // Each damage gets a fresh copy, so one undetected entry cannot be hidden by the one
        // before it.
        Position pos(good);
        d.apply(pos);
        EXPECT_FALSE(pos.isConsistent()) << d.what;
    }
}

// The prefetch key: equal to the key after the move for every move that keeps the castling
// rights, sets no en passant square and is no promotion or en passant capture; those are left
// out of it on purpose. Checked over walks from positions full of such moves.
TEST(PositionTest, KeyAfterMatchesTheMadeMoveOutsideItsExceptions) {
    std::mt19937 rng(5);
    MoveGen gen;
    int exact = 0;
    for (const char* fen :
         {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"}) {
        Position pos = TextIO::readFEN(fen);
        for (int ply = 0; ply < 40; ply++) {
            MoveList& list = gen.pseudoLegalMoves(pos);
            // The legal moves are held in a list of their own, which allows the generator's list
            // to be returned at once.
            const MoveList moves = MoveGen::removeIllegal(pos, list);
            gen.returnMoveList(list);
            if (moves.empty())
                break;
            for (const Move& m : moves) {
                Position after(pos);
                UndoInfo ui;
                after.makeMove(m, ui);
                // The test on the destination is wider than en passant captures, as it also skips
                // other pieces landing on that square. Castling drops out through the changed
                // rights. A move that merely clears an old en passant square is still checked.
                const bool exception = m.promoteTo != Piece::EMPTY || m.to == pos.epSquare ||
                                       after.castleMask != pos.castleMask || after.epSquare >= 0;
                if (!exception) {
                    ASSERT_EQ(after.zobristHash(), pos.keyAfter(m))
                        << TextIO::toFEN(pos) << " " << +m.from << "-" << +m.to;
                    exact++;
                }
            }
            UndoInfo ui;
            pos.makeMove(moves[rng() % moves.size()], ui);
        }
    }
    // Guards against a walk in which nearly all moves fall under the exceptions.
    EXPECT_GT(exact, 1000);
}
