// The quiescence search against a plain reference that scores every move, selects the first
// eight by a scan and plays each quiet move to see whether it checks: the same results and
// the same number of nodes, so the same moves in the same order, on the public suites'
// positions and random continuations, with killers and history that spread the quiet scores.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Search.h"
#include "chess/engine/TranspositionTable.h"
#include "tests/support/SearchTestAccess.h"
#include "tests/support/TestSupport.h"

using namespace chess;

namespace {

constexpr int MATE0 = Search::MATE0;

struct Reference {
    Search& sc;
    long nodes = 0;

    // A killer's score is lifted by 50, past the 49 that history can reach: a quiet killer scoring
    // 4 gets 54. Exchange values count only for captures and promotions.
    int score(const Move& m, int ply) {
        const bool cap = SearchTestAccess::pos(sc).getPiece(m.to) != Piece::EMPTY || m.promoteTo != Piece::EMPTY;
        const int e = cap ? sc.SEE(m) : 0;
        const int k = SearchTestAccess::killers(sc).getKillerScore(ply, m);
        return k > 0 ? k + e + 50 : e + SearchTestAccess::history(sc).getHistScore(SearchTestAccess::pos(sc), m);
    }

    int quiesce(int alpha, int beta, int ply, int depth, bool inCheck) {
        Position& pos = SearchTestAccess::pos(sc);
        nodes++;
        // In check there is no standing pat, so the start value is that of being mated. At ply 2
        // it is 3 - MATE0, the same value a move brings back from ply 3 when the reply takes the
        // king, so such a move does not raise it.
        const int s = inCheck ? ply + 1 - MATE0 : SearchTestAccess::eval(sc).evalPos(pos);
        if (s >= beta) {
            // Returning here skips the move loop that would find a king capture, so depth 0 tests
            // for one first.
            if (depth == 0 && MoveGen::canTakeKing(pos))
                return MATE0 - ply;
            return s;
        }
        int best = s;
        alpha = std::max(alpha, s);
        const bool tryChecks = depth > -3;
        const bool capturesOnly = !inCheck && !tryChecks;
        MoveList moves = support::pseudoLegalMoves(SearchTestAccess::moveGen(sc), pos);
        MoveList kept;
        for (Move m : moves) {
            const bool cap = pos.getPiece(m.to) != Piece::EMPTY || m.promoteTo != Piece::EMPTY;
            // Dropped before selection, so quiet moves do not use up any of the eight sorted
            // places.
            if (capturesOnly && !cap)
                continue;
            m.score = capturesOnly ? sc.SEE(m) : score(m, ply);
            kept.push_back(m);
        }
        const int oppKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
        for (int i = 0; i < int(kept.size()); i++) {
            // The strict comparison keeps the first of equal scores. After eight places the rest
            // stay as the swaps left them, unsorted.
            if (i < 8) {
                int b = i;
                for (int j = i + 1; j < int(kept.size()); j++)
                    if (kept[j].score > kept[b].score)
                        b = j;
                std::swap(kept[i], kept[b]);
            }
            const Move& m = kept[i];
            if (pos.getPiece(m.to) == oppKing) {
                // Counted as a node although no recursive call is made.
                nodes++;
                return MATE0 - ply;
            }
            const bool quiet = pos.getPiece(m.to) == Piece::EMPTY && m.promoteTo == Piece::EMPTY;
            // Skips rather than stops, because past the eighth move a better score may still
            // follow. In check no move is skipped.
            if (!inCheck && (m.score < 0 || (quiet && !tryChecks)))
                continue;
            UndoInfo ui;
            pos.makeMove(m, ui);
            const bool checks = MoveGen::inCheck(pos);
            if (!inCheck && quiet && !checks) {
                pos.unMakeMove(m, ui);
                continue;
            }
            // A quiet move that reaches this point from a position not in check is known to give
            // check. For the others, from depth -3 down the child is treated as not in check, so
            // it can stand pat and the line of checks ends.
            const bool childInCheck = quiet && !inCheck ? true : depth - 1 > -4 && checks;
            const int v = -quiesce(-beta, -alpha, ply + 1, depth - 1, childInCheck);
            pos.unMakeMove(m, ui);
            if (v > best) {
                if (v > alpha) {
                    if (v >= beta)
                        return v;
                    alpha = v;
                }
                best = v;
            }
        }
        return best;
    }
};

}  // namespace

TEST(QuiesceReferenceTest, SameResultsAndNodesAsThePlainSearch) {
    std::mt19937 rng(16);
    TranspositionTable tt(10);
    std::vector<std::int64_t> keys;
    long compared = 0;
    auto check = [&](const Position& pos) -> MoveList {
        Search sc(pos, keys, tt);
        // Killers and history from cut-offs by random quiet moves, as a search would leave them.
        MoveList moves = support::pseudoLegalMoves(SearchTestAccess::moveGen(sc), pos);
        if (testing::Test::HasFailure())
            return moves;  // one position's report is enough
        for (const Move& m : moves) {
            if (pos.getPiece(m.to) != Piece::EMPTY)
                continue;
            // Up to three updates for each move, about one in three of them a success.
            for (int k = int(rng() % 4); k > 0; k--)
                (rng() % 3 == 0 ? SearchTestAccess::history(sc).addSuccess(pos, m)
                                : SearchTestAccess::history(sc).addFail(pos, m));
            if (rng() % 4 == 0)
                SearchTestAccess::killers(sc).addKiller(int(rng() % 4), m);
        }
        const bool inCheck = MoveGen::inCheck(pos);
        const int eval = inCheck ? 0 : SearchTestAccess::eval(sc).evalPos(SearchTestAccess::pos(sc));
        // A full window, then narrower ones around and away from the static value. With beta at
        // eval or below, a side not in check returns at once, while eval + 100 needs a gain first.
        const std::pair<int, int> windows[] = {{-MATE0, MATE0},
                                               {eval - 1, eval},
                                               {eval - 60, eval + 60},
                                               {eval + 100, eval + 101},
                                               {eval - 300, eval - 299}};
        for (int depth = 0; depth >= -2; depth--) {
            for (auto [alpha, beta] : windows) {
                // alpha stops at MATE0 - 1 to leave room for a beta above it, as std::clamp needs
                // a lower bound no higher than its upper one.
                alpha = std::clamp(alpha, -MATE0, MATE0 - 1);
                beta = std::clamp(beta, alpha + 1, MATE0);
                Reference ref{sc};
                const int expected = ref.quiesce(alpha, beta, 0, depth, inCheck);
                // sc is shared by all depths and windows of a position, so its counter starts
                // again for each comparison.
                SearchTestAccess::qNodes(sc) = 0;
                const int actual = SearchTestAccess::quiesce(sc, alpha, beta, 0, depth, inCheck);
                EXPECT_EQ(expected, actual)
                    << TextIO::toFEN(pos) << " depth " << depth << " window " << alpha << ' ' << beta;
                EXPECT_EQ(ref.nodes, SearchTestAccess::qNodes(sc))
                    << TextIO::toFEN(pos) << " depth " << depth << " window " << alpha << ' ' << beta;
                EXPECT_TRUE(SearchTestAccess::pos(sc).equals(pos));
                compared++;
            }
        }
        return moves;
    };
    for (const Position& start : support::suitePositions()) {
        check(start);
        support::randomWalk(start, 4, rng, check);
    }
    // A position adds 15 comparisons, three depths by five windows, so at least 67 positions must
    // have been compared.
    EXPECT_GT(compared, 1000);
}
