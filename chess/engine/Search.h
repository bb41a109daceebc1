#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/Position.h"
#include "chess/board/UndoInfo.h"
#include "chess/engine/Evaluate.h"
#include "chess/engine/History.h"
#include "chess/engine/KillerTable.h"
#include "chess/engine/RootMove.h"
#include "chess/engine/SearchCallbacks.h"
#include "chess/engine/SearchLimits.h"
#include "chess/engine/TranspositionTable.h"

namespace chess {

class SearchHelpers;

/** One search of one position: iterative deepening over a principal-variation alpha-beta search. */
class Search {
public:
    // Scores. A mate is scored by its distance from the root in plies, so a nearer mate scores
    // higher; every evaluation stays far inside the mate threshold.
    static constexpr int MATE0 = 32000;
    /** Scores beyond this, either way, are mate scores. */
    static constexpr int MATE_THRESHOLD = 16000;
    /** The score of the side to move when it is checkmated at ply. */
    static constexpr int matedIn(int ply) { return ply + 1 - MATE0; }
    /** The score of the side to move when it can take the opponent's king at ply. */
    static constexpr int mateIn(int ply) { return MATE0 - ply; }
    static constexpr bool isMateScore(int score) { return score > MATE_THRESHOLD || score < -MATE_THRESHOLD; }
    /** Plies between a score and the largest mate score of its sign (mates lie within the first few hundred). */
    static constexpr int mateDistance(int score) { return MATE0 - (score < 0 ? -score : score); }
    /** The king's exchange value: more than all other material, so taking it ends an exchange. */
    static constexpr int KING_SEE_VALUE = 9900;

    /** Thrown deep in the tree when a limit is reached or a stop is asked for; caught by iterativeDeepening. */
    class StopSearch {};

    /**
     * Copies pos; borrows the key list (earlier positions, oldest first), the table and the stop
     * flag, which another thread may set at any time: the search then ends as at its time limits.
     */
    Search(const Position& pos, std::vector<std::int64_t>& posHashList, TranspositionTable& tt,
           const SearchLimits& limits = SearchLimits::none(), const std::atomic<bool>* stop = nullptr);
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    /** The reports of the searches to come. */
    void setCallbacks(const SearchCallbacks& callbacks);
    /** Where the verbose printout goes; std::cout unless set. The stream must outlive the search. */
    void setVerboseOutput(std::ostream& out);
    /** How many best lines the searches to come keep and report (MultiPV); 1 unless set. */
    void setMultiPv(int lineCount);
    /**
     * How many threads the searches to come run on: this one, which decides and reports, and
     * count - 1 helpers on the same table (SearchHelpers); 1 unless set.
     */
    void setThreads(int count);
    /** Makes this search helper number n (from 1) of a parallel search: it skips some depths. */
    void setHelperNumber(int n);
    /** New time budgets, from another thread while the search runs if need be; both 0 stops it. */
    void timeLimit(int minTimeLimit, int maxTimeLimit);

    /** The best move, its score in Move::score. scMovesIn: the legal root moves, reordered in place. */
    Move iterativeDeepening(MoveList& scMovesIn, bool verbose);

    // Move ordering and static exchange evaluation
    /** Material won by m for the side making it when both sides recapture with their cheapest piece. */
    int SEE(const Move& m);
    /** Ordering scores of the moves of the search's position at ply; capturesOnly drops the quiet moves. */
    void scoreMoveList(MoveList& moves, bool capturesOnly, int ply);

    static bool canClaimDraw50(const Position& pos);
    static bool canClaimDrawRep(const Position& pos, const std::vector<std::int64_t>& posHashList, int posHashFirstNew);

    /**
     * All nodes (main and quiescence) of the current or last search, its helpers' included: as
     * far as they have published them until their threads have ended (at the next search).
     */
    std::int64_t getTotalNodes() const { return allNodes(); }
    /** Its own nodes as last published for other threads: at nodes of depth > 2, all once it has ended. */
    std::int64_t publishedNodes() const { return sharedNodes.load(std::memory_order_relaxed); }
    /** The root moves of the last search, best first, with what it found for each. */
    const std::vector<RootMove>& getRootMoves() const { return rootMoves; }
    /**
     * The lines of the last search, best first: those of its last complete iteration with
     * several lines, else the one best move. The first is the move iterativeDeepening returned.
     */
    const std::vector<RootMove>& getLines() const { return lines; }

private:
    /** The tests' one way in: the search's position and tables, and its steps one by one. */
    friend struct SearchTestAccess;

    /** Node search of pos to depth plies, fail-soft within (alpha, beta). */
    int negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare);
    /** Captures, promotions and (near the top) checks until the position is quiet. */
    int quiesce(int alpha, int beta, int ply, int depth, bool inCheck);

    static int SEEgetPieceValue(int piece);
    /** Distance of the next piece beyond dist that could capture on square along dir, or -1. */
    int SEEnextAttacker(int square, int dir, int dist);
    bool selectHashMove(MoveList& moves, const Move* hashMove);
    void selectBest(MoveList& moves, int from);
    static constexpr const auto& dirDx = BitBoard::dirDx;
    static constexpr const auto& dirDy = BitBoard::dirDy;

    static constexpr Move emptyMove{0, 0, Piece::EMPTY, 0};

    static constexpr int STATS_SIZE = 20;

    Position pos;
    MoveGen moveGen;
    Evaluate eval;
    TranspositionTable& tt;
    KillerTable kt;
    History ht;
    std::vector<std::int64_t>& posHashList;
    int posHashFirstNew;

    SearchCallbacks callbacks;
    const std::atomic<bool>& stopFlag;
    std::int64_t tStart = 0;
    /** What the time budgets count from: tStart, or earlier when the limits say so. */
    std::int64_t tLimitsFrom = 0;
    std::atomic<std::int64_t> minTimeMillis{-1};
    std::atomic<std::int64_t> maxTimeMillis{-1};
    int maxDepth = -1;
    int maxNodes = -1;
    std::int64_t limitsStartMs = -1;
    bool searchNeedMoreTime = false;
    int iterationDepth = 0;  // the depth of the running iteration
    std::int64_t tLastStats = 0;

    int nodes = 0;
    int qNodes = 0;
    /** The deepest ply reached in the running iteration. */
    int selDepth = 0;
    // 64 bits so that a long analysis cannot overflow the count.
    std::int64_t totalNodes = 0;
    int nodesPlyVec[STATS_SIZE] = {};
    int nodesDepthVec[STATS_SIZE] = {};

    int threads = 1;
    /** 0 for the search that decides, else which helper this is. */
    int helperNumber = 0;
    /** The helpers of the current or last search, if it had any; their threads end before the next search. */
    std::unique_ptr<SearchHelpers> helpers;
    /** totalNodes as other threads read it, published by this one; it starts a cache line of its own. */
    alignas(64) std::atomic<std::int64_t> sharedNodes{0};

    /** This search's nodes and its helpers'. */
    std::int64_t allNodes() const;
    /** Whether this helper leaves the iteration of depth to the other threads. */
    bool skipsDepth(int depth) const;

    void initNodeStats();
    /** Fills the move's principal variation from the table and reports it, when it is the one line. */
    void notifyPV(int depth, int score, bool uBound, bool lBound, RootMove& rm);
    /** Reports each of several lines, numbered from 1. */
    void reportLines(int depth);
    /** line: the number of one of several lines, 0 for the one line. */
    void sendPV(int depth, int score, bool uBound, bool lBound, const MoveList& pv, int line);
    void notifyStats();
    /** scoreMoveList on the moves from index start on. */
    void scoreMoves(MoveList& moves, int start, bool capturesOnly, int ply);
    /** A move's score in the full order, given its exchange value (0 for a quiet move). */
    int orderingScore(const Move& m, int exchange, const History::Reader& history, std::uint64_t killerTo,
                      int ply) const;
    /**
     * The first half of scoreMoveList(moves, false, ply) for a list of up to 64 moves: the
     * captures and promotions only. Returns the positions of those scoring above any quiet move.
     */
    std::uint64_t scoreCapturesFirst(MoveList& moves, int ply);
    /** The second half: the quiet moves from index start on. */
    void scoreQuietMoves(MoveList& moves, int start, int ply);
    /** Whether quiesce, not in check, would search any move from index start on. */
    bool anyToSearch(const MoveList& moves, int start, MoveGen::CheckSquares& cs) const;
    /**
     * Whether a move of this node's list checks the opponent, filling cs on first use. The
     * list holds no king capture, so the opponent is not in check already and the answer
     * for a capture comes from the same squares as for a quiet move: the capturer blocks
     * every line through the square it takes.
     */
    bool givesCheck(MoveGen::CheckSquares& cs, const Move& m) const {
        if (!cs.filled)
            MoveGen::fillCheckSquares(pos, cs);
        return MoveGen::givesCheck(pos, cs, m);
    }
    /**
     * The squares a move of the side to move captures on: the opponent's pieces. A Chess960
     * castling goes to the square of the king's own rook and is a quiet move; no other move
     * lands on a piece of the mover's. A node or a pass over a list takes them once.
     */
    std::uint64_t captureTargets() const { return pos.colourBB[int(pos.whiteMove)]; }
    /** Whether m takes a piece, given the captureTargets of its position. */
    static bool isCapture(const Move& m, std::uint64_t targets) { return (targets >> m.to) & 1; }
    /** Neither a capture nor a promotion. */
    static bool isQuiet(const Move& m, std::uint64_t targets) {
        return !isCapture(m, targets) && m.promoteTo == Piece::EMPTY;
    }
    /** Whether some move of the list does not leave the mover's king attacked. */
    bool anyLegalMove(const MoveList& moves);
    /** Plays one root move with the key bookkeeping and searches it with the child window (alpha, beta). */
    int searchRootMove(const Move& m, int alpha, int beta, int depth);
    std::int64_t npsOf(std::int64_t time) const;
    /** Whether a stop was asked for or the budget the search is under is spent; reads the clock only under a budget. */
    bool timeUp(bool needMoreTime) const;
    /** One verbose line of a root move: move, score and node counts in columns, then tail. */
    void printRootLine(const Move& m, int score, const std::string& tail);
    /** The verbose per-ply and per-depth node counts and the time line after an iteration. */
    void printIterationStats(int depth, std::int64_t now);

    /** What the recapturing side (white or not) wins back on sq, with onSq the value standing there. */
    int seeExchange(int sq, std::uint64_t occupied, bool white, int onSq);
    /** SEE, inlined where moves are scored. */
    int see(const Move& m);
    /** SEE of en passant and castling, which are played on the board; taken is the first gain. */
    [[gnu::noinline]] int playedSEE(const Move& m, int taken);

    std::ostream* verboseOut;
    std::vector<RootMove> rootMoves;
    int multiPv = 1;
    std::vector<RootMove> lines;
    int captures[64] = {};
    UndoInfo seeUi;
};

}  // namespace chess
