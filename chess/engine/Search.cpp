#include "chess/engine/Search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "chess/board/Clock.h"
#include "chess/board/IntClamp.h"
#include "chess/board/TextIO.h"
#include "chess/engine/MoveListSelector.h"
#include "chess/engine/SearchHelpers.h"

namespace chess {

namespace {

/** A rate as an int: truncated, saturating at the int range, 0 for an undefined value. */
int saturatingInt(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= double(INT_MAX))
        return INT_MAX;
    if (x <= double(INT_MIN))
        return INT_MIN;
    return int(x);
}

constexpr auto relaxed = std::memory_order_relaxed;

/** The stop flag of a search that nobody stops. */
const std::atomic<bool> neverStopped{false};

}  // namespace

Search::Search(const Position& pos, std::vector<std::int64_t>& posHashList, TranspositionTable& tt,
               const SearchLimits& limits, const std::atomic<bool>* stop)
    : pos(pos), tt(tt), posHashList(posHashList), posHashFirstNew(int(posHashList.size())),
      stopFlag(stop ? *stop : neverStopped), minTimeMillis(limits.minTimeMs), maxTimeMillis(limits.maxTimeMs),
      maxDepth(limits.maxDepth), maxNodes(limits.maxNodes), limitsStartMs(limits.startMs), verboseOut(&std::cout) {
    initNodeStats();
}

Search::~Search() = default;

void Search::setCallbacks(const SearchCallbacks& c) {
    callbacks = c;
}

void Search::setMultiPv(int lineCount) {
    assert(lineCount >= 1);
    multiPv = lineCount;
}

void Search::setThreads(int count) {
    assert(count >= 1);
    threads = count;
}

void Search::setHelperNumber(int n) {
    assert(n >= 1);
    helperNumber = n;
}

bool Search::skipsDepth(int depth) const {
    // Helpers 1 and 2 search every other depth, 3 to 6 two depths of every four, 7 to 12
    // three of six, 13 to 20 four of eight, each at another phase; then again from the top.
    // Depth 1, which sorts the root moves, they all search.
    static constexpr int cycle[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    static constexpr int phase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
    if (helperNumber == 0 || depth == 1)
        return false;
    const int i = (helperNumber - 1) % 20;
    return (depth + phase[i]) / cycle[i] % 2 != 0;
}

std::int64_t Search::allNodes() const {
    return helpers ? totalNodes + helpers->nodes() : totalNodes;
}

void Search::timeLimit(int minTimeLimit, int maxTimeLimit) {
    minTimeMillis.store(minTimeLimit, relaxed);
    maxTimeMillis.store(maxTimeLimit, relaxed);
}

void Search::initNodeStats() {
    nodes = qNodes = 0;
    selDepth = 0;
    std::fill(std::begin(nodesPlyVec), std::end(nodesPlyVec), 0);
    std::fill(std::begin(nodesDepthVec), std::end(nodesDepthVec), 0);
}

inline bool Search::timeUp(bool needMoreTime) const {
    const std::int64_t limit = needMoreTime ? maxTimeMillis.load(relaxed) : minTimeMillis.load(relaxed);
    return stopFlag.load(relaxed) || (limit >= 0 && steadyMillis() - tLimitsFrom >= limit);
}

std::int64_t Search::npsOf(std::int64_t time) const {
    // Below 2^63 for any count a search can reach: time is at least a millisecond.
    return time > 0 ? std::int64_t(double(allNodes()) / (double(time) / 1000.0)) : 0;
}

void Search::setVerboseOutput(std::ostream& out) {
    verboseOut = &out;
}

void Search::printRootLine(const Move& m, int score, const std::string& tail) {
    char head[64];
    std::snprintf(head, sizeof head, "%-6s %6d %6d %6d", TextIO::moveToString(pos, m, false).c_str(), score, nodes,
                  qNodes);
    *verboseOut << (head + tail + "\n") << std::flush;
}

void Search::printIterationStats(int depth, std::int64_t now) {
    std::string text;
    char line[64];
    for (int i = 0; i < STATS_SIZE; i++) {
        std::snprintf(line, sizeof line, "%2d %7d %7d\n", i, nodesPlyVec[i], nodesDepthVec[i]);
        text += line;
    }
    const double seconds = double(now - tStart) * 0.001;
    std::snprintf(line, sizeof line, "Time: %.3f depth:%d nps:%d\n", seconds, depth,
                  saturatingInt(double(allNodes()) / seconds));
    text += line;
    *verboseOut << text << std::flush;
}

void Search::notifyPV(int depth, int score, bool uBound, bool lBound, RootMove& rm) {
    rm.pv = tt.extractPVMoves(pos, rm.move);
    // Several lines are reported together, once their iteration is complete.
    if (multiPv == 1)
        sendPV(depth, score, uBound, lBound, rm.pv, 0);
}

void Search::reportLines(int depth) {
    for (std::size_t i = 0; i < lines.size(); i++)
        sendPV(depth, lines[i].score, false, false, lines[i].pv, int(i) + 1);
}

void Search::sendPV(int depth, int score, bool uBound, bool lBound, const MoveList& pv, int line) {
    if (!callbacks.pv)
        return;
    PvReport r;
    r.multiPv = line;
    r.depth = depth;
    r.selDepth = selDepth;
    r.score = score;
    if (isMateScore(score)) {
        // Moves to mate: positive when the side to move mates, negative when it is mated.
        r.isMate = true;
        r.score = score > 0 ? (MATE0 - score) / 2 : -((score + MATE0 - 1) / 2);
    }
    r.upperBound = uBound;
    r.lowerBound = lBound;
    const std::int64_t time = steadyMillis() - tStart;
    r.time = clampToInt(time);
    r.nodes = allNodes();
    r.nps = npsOf(time);
    r.pv = pv;
    callbacks.pv(r);
}

void Search::notifyStats() {
    const std::int64_t now = steadyMillis();
    if (callbacks.stats) {
        const std::int64_t time = now - tStart;
        callbacks.stats({allNodes(), npsOf(time), clampToInt(time), tt.hashFull()});
    }
    tLastStats = now;
}

int Search::searchRootMove(const Move& m, int alpha, int beta, int depth) {
    UndoInfo ui;
    nodes = qNodes = 0;
    posHashList.push_back(pos.zobristHash());
    pos.makeMove(m, ui);
    const int s = -negaScout(-beta, -alpha, 1, depth - 1, -1);
    posHashList.pop_back();
    pos.unMakeMove(m, ui);
    return s;
}

Move Search::iterativeDeepening(MoveList& scMovesIn, bool verbose) {
    if (scMovesIn.empty())
        return emptyMove;

    // Step 1. Start the clock and remember what a stop must restore
    tStart = steadyMillis();
    tLimitsFrom = limitsStartMs >= 0 ? std::min(limitsStartMs, tStart) : tStart;
    totalNodes = 0;
    sharedNodes.store(0, relaxed);
    const Position origPos = pos;
    // Helpers search copies of the root meanwhile, until this search has ended; a search that
    // ends after its first iteration has no use for them.
    helpers.reset();
    if (threads > 1 && maxTimeMillis.load(relaxed) != 0)
        helpers = std::make_unique<SearchHelpers>(threads - 1, pos, posHashList, scMovesIn, tt);
    // Room for the search path, so that the node search does not grow the list.
    posHashList.reserve(posHashList.size() + 512);
    rootMoves.clear();
    for (const Move& m : scMovesIn)
        rootMoves.emplace_back(m);
    // The root move returned: the best of the last finished iteration, or a root move that
    // failed high or became best since. Every shift to the front re-points it at the front.
    RootMove* bestMove = &rootMoves[0];
    // With several lines each is the best of the moves below the lines above it: the first
    // lineCount moves get open windows, every later one a null window at the last line's score.
    const std::size_t lineCount = std::min<std::size_t>(std::size_t(multiPv), rootMoves.size());
    lines.clear();
    int lastScore = 0;

    try {
        // Step 2. One iteration per depth; a helper leaves some depths to the other threads
        for (int depth = 1;; depth++) {
            if (skipsDepth(depth))
                continue;
            iterationDepth = depth;
            // Step 2.1. Fresh statistics
            initNodeStats();
            if (callbacks.depth)
                callbacks.depth(depth);

            // Step 2.2. Aspiration window, for a single line
            int alpha = -MATE0;
            int beta = MATE0;
            if (depth > 1 && multiPv == 1) {
                alpha = std::max(-MATE0, lastScore - 50);
                beta = std::min(MATE0, lastScore + 50);
            }
            int best = -MATE0;
            bool needMoreTime = false;

            // Step 2.3. Root moves
            std::size_t searched = 0;
            for (std::size_t i = 0; i < rootMoves.size(); i++) {
                RootMove& rm = rootMoves[i];
                const Move& m = rm.move;
                // Step 2.3.1. Only the first move must finish within the normal limit
                searchNeedMoreTime = i > 0;
                // Step 2.3.2. Current move report
                if (callbacks.currMove && steadyMillis() - tStart >= 1000)
                    callbacks.currMove(m, int(i) + 1);

                // Steps 2.3.3 and 2.3.4. Search the move; once the lines are filled the window is null
                if (depth > 1 && i >= lineCount)
                    beta = alpha + 1;
                int s = searchRootMove(m, alpha, beta, depth);

                // Step 2.3.5. Store the result under the root position
                {
                    const int type = s <= alpha  ? TranspositionTable::T_LE
                                     : s >= beta ? TranspositionTable::T_GE
                                                 : TranspositionTable::T_EXACT;
                    Move sm = m;
                    sm.score = s;
                    tt.insert(pos.historyHash(), sm, type, 0, depth);
                }

                // Step 2.3.6. Fail high of the move's own window
                if (s >= beta) {
                    if (i > 0)
                        needMoreTime = true;
                    bestMove = &rm;
                    if (verbose)
                        printRootLine(m, s, " >=");
                    notifyPV(depth, s, false, true, rm);
                    s = searchRootMove(m, s, MATE0, depth);
                }

                // Step 2.3.7. Fail low of the first move
                if (i == 0 && s <= alpha) {
                    searchNeedMoreTime = true;
                    if (verbose)
                        printRootLine(m, s, " <=");
                    notifyPV(depth, s, true, false, rm);
                    s = searchRootMove(m, -MATE0, s, depth);
                    needMoreTime = true;
                }

                // Step 2.3.8. A later move at or below alpha is simply worse

                // Step 2.3.9. New best move, or a move that enters the lines
                const bool newBest = s > alpha || i < lineCount;
                if (verbose) {
                    std::string tail = s > alpha ? " * " : " ";
                    if (newBest) {
                        Position after = pos;
                        UndoInfo ui;
                        after.makeMove(m, ui);
                        tail += TextIO::moveToString(pos, m, false) + " " + tt.extractPV(after);
                    }
                    printRootLine(m, s, tail);
                }
                if (newBest && depth > 1)
                    notifyPV(depth, s, false, false, rm);

                // Step 2.3.10. Record the result
                rm.score = s;
                rm.depth = depth;
                best = std::max(best, s);
                searched = i + 1;

                // Step 2.3.11. The new best move goes to the front, a new line to its place by score
                if (depth > 1 && newBest) {
                    std::size_t to = 0;
                    while (to < std::min(i, lineCount) && rootMoves[to].score >= s)
                        to++;
                    std::rotate(rootMoves.begin() + to, rootMoves.begin() + i, rootMoves.begin() + i + 1);
                    bestMove = &rootMoves[0];
                    if (i + 1 >= lineCount)
                        alpha = rootMoves[lineCount - 1].score;
                }

                // Step 2.3.12. Root time check
                if (depth > 1 && timeUp(needMoreTime))
                    break;
            }

            // Step 2.4. After depth 1 the root moves are sorted by score
            if (depth == 1) {
                std::stable_sort(rootMoves.begin(), rootMoves.end(),
                                 [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
                bestMove = &rootMoves[0];
                for (std::size_t i = 1; i < lineCount; i++)
                    rootMoves[i].pv = tt.extractPVMoves(pos, rootMoves[i].move);
                notifyPV(1, bestMove->score, false, false, *bestMove);
            }

            // Step 2.5. Several lines: a complete iteration gives them all
            if (multiPv > 1 && searched == rootMoves.size()) {
                lines.assign(rootMoves.begin(), rootMoves.begin() + std::ptrdiff_t(lineCount));
                reportLines(depth);
            }

            // Step 2.6. End of iteration
            const std::int64_t now = steadyMillis();
            if (verbose)
                printIterationStats(depth, now);
            lastScore = best;
            if (stopFlag.load(relaxed) ||
                (maxTimeMillis.load(relaxed) >= 0 && now - tLimitsFrom >= minTimeMillis.load(relaxed)))
                break;
            if (maxDepth >= 0 && depth >= maxDepth)
                break;
            if (maxNodes >= 0 && allNodes() >= maxNodes)
                break;
            if (depth >= mateDistance(best))
                break;
        }
    } catch (const StopSearch&) {
        // The node search left the path played; put everything back.
        pos = origPos;
        while (int(posHashList.size()) > posHashFirstNew)
            posHashList.pop_back();
    }

    // Step 3. The helpers told to stop (the answer waits for no thread), the final report; the
    // caller's list in the final order, with the scores
    if (helpers)
        helpers->stop();
    sharedNodes.store(totalNodes, relaxed);
    notifyStats();
    for (std::size_t i = 0; i < rootMoves.size(); i++) {
        scMovesIn[i] = rootMoves[i].move;
        scMovesIn[i].score = rootMoves[i].score;
    }
    // Several lines answer with the first of the last complete iteration, as reported.
    if (lines.empty())
        lines.assign(1, *bestMove);
    Move ret = lines[0].move;
    ret.score = lines[0].score;
    return ret;
}

int Search::negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare) {
    assert(-MATE0 <= alpha && alpha < beta && beta <= MATE0);
    assert(ply >= 0 && depth >= 0);
    // Step 1. Limits
    if (depth > 2) {
        sharedNodes.store(totalNodes, relaxed);
        if (timeUp(searchNeedMoreTime))
            throw StopSearch();
        if (maxNodes >= 0 && allNodes() >= maxNodes)
            throw StopSearch();
        if (steadyMillis() - tLastStats >= 1000)
            notifyStats();
    } else if (iterationDepth > 3 && (totalNodes & 1023) == 0) {
        // A chain of checks can keep the depth at 2 for a long time: the clock is read here too,
        // once nodes of depth 3 exist at all (the first three iterations end only at the root).
        if (timeUp(searchNeedMoreTime))
            throw StopSearch();
    }

    // Step 2. Counting
    if (ply >= 0 && ply < STATS_SIZE)
        nodesPlyVec[ply]++;
    if (depth >= 0 && depth < STATS_SIZE)
        nodesDepthVec[depth]++;
    if (ply > selDepth)
        selDepth = ply;
    nodes++;
    totalNodes++;

    // Step 3. Fifty-move rule, unless checkmated
    if (canClaimDraw50(pos)) {
        if (MoveGen::inCheck(pos)) {
            const MoveGen::Lease moves(moveGen, moveGen.pseudoLegalMoves(pos));
            if (!anyLegalMove(moves.list))
                return matedIn(ply);
        }
        return 0;
    }

    // Step 4. Repetition
    if (canClaimDrawRep(pos, posHashList, posHashFirstNew))
        return 0;

    // Step 5. Transposition table
    const bool nullWindow = beta == alpha + 1;
    Move hashMove;
    bool haveHashMove = false;
    {
        const TranspositionTable::TTEntry e = tt.probe(pos.historyHash());
        if (e.type != TranspositionTable::T_EMPTY) {
            const int s = e.getScore(ply);
            if (nullWindow && (e.depth >= depth || e.depth >= mateDistance(s))) {
                if (e.type == TranspositionTable::T_EXACT || (e.type == TranspositionTable::T_GE && s >= beta) ||
                    (e.type == TranspositionTable::T_LE && s <= alpha))
                    return s;
            }
            hashMove = e.getMove();
            haveHashMove = true;
        }
    }

    // Step 6. Check extension
    const bool inCheck = MoveGen::inCheck(pos);
    int x = inCheck ? 1 : 0;

    // Step 7. Quiescence boundary
    if (depth + x <= 0) {
        qNodes--;
        totalNodes--;
        const int s = quiesce(alpha, beta, ply, 0, inCheck);
        const int type = s <= alpha  ? TranspositionTable::T_LE
                         : s >= beta ? TranspositionTable::T_GE
                                     : TranspositionTable::T_EXACT;
        Move noMove = emptyMove;
        noMove.score = s;
        tt.insert(pos.historyHash(), noMove, type, ply, depth);
        return s;
    }

    const int pV = Evaluate::pieceValue[Piece::WPAWN];
    const int nV = Evaluate::pieceValue[Piece::WKNIGHT];
    const int rV = Evaluate::pieceValue[Piece::WROOK];

    // Step 8. Null move
    if (depth > 3 && nullWindow && !inCheck && !isMateScore(beta)) {
        if (MoveGen::canTakeKing(pos))
            return mateIn(ply);
        const int pawn = pos.whiteMove ? Piece::WPAWN : Piece::BPAWN;
        if (eval.material(pos, pos.whiteMove) > pV * pos.nPieces(pawn)) {
            const int r = depth > 6 ? depth - 4 : depth - 3;
            pos.setWhiteMove(!pos.whiteMove);
            const int s = -negaScout(-beta, -(beta - 1), ply + 1, r, -1);
            pos.setWhiteMove(!pos.whiteMove);
            if (s >= beta)
                return s;
            // Mate threat: the opponent, moving twice, mates at once.
            if (s == matedIn(ply + 2))
                x = 1;
        }
    }

    // Step 9. Futility
    bool futile = false;
    if (!inCheck && depth < 4 && x == 0 && !isMateScore(alpha) && !isMateScore(beta)) {
        const int margin = depth == 1 ? nV / 2 : depth == 2 ? nV : rV;
        futile = alpha >= eval.evalPos(pos) + margin;
    }

    // Step 10. Internal iterative deepening
    if (depth > 4 && beta > alpha + 1 && (!haveHashMove || hashMove.from == hashMove.to)) {
        negaScout(alpha, beta, ply, depth - 4, -1);
        const TranspositionTable::TTEntry e = tt.probe(pos.historyHash());
        if (e.type != TranspositionTable::T_EMPTY) {
            hashMove = e.getMove();
            haveHashMove = true;
        }
    }

    // Step 11. Moves, hash move first. A hash move that the generator would make is searched
    // before the list exists: it mostly cuts off, and then no list is needed at all.
    const bool hashFirst = haveHashMove && moveGen.isPseudoLegal(pos, hashMove);
    std::optional<MoveGen::Lease> lease;
    MoveList* moves = nullptr;
    bool scored = false;
    MoveListSelector selector;
    if (!hashFirst) {
        lease.emplace(moveGen, moveGen.pseudoLegalMoves(pos));
        moves = &lease->list;
        scoreMoveList(*moves, false, ply);
        scored = true;
        selector.reset(*moves, 0);
    }

    // Step 12. Loop state
    const int mated = matedIn(ply);
    int best = mated;
    int b = beta;
    int bestIdx = -1;
    bool legalSeen = false;
    int quietCount = 0;
    const int oppKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
    const std::uint64_t targets = captureTargets();
    UndoInfo ui;
    MoveGen::CheckSquares checkSquares;  // filled at the first quiet move that needs it

    // Step 13. Search the moves
    int n = hashFirst ? 1 : int(moves->size());
    int selected = -1;  // the moves up to here are in their searching order
    for (int i = 0; i < n; i++) {
        // Step 13.1. Ordering
        const bool prefetched = i == selected;  // picked a move earlier, its entry asked for then
        if (i == 1 && !scored) {
            scoreMoves(*moves, 1, false, ply);
            scored = true;
            selector.reset(*moves, 1);
        }
        if ((i > 0 || !hashFirst) && i > selected)
            selector.selectBest(*moves, i);
        // Once scored, the order of the later moves is settled; the next one is picked now, so
        // that its child's table entry loads while this move's subtree is searched.
        if (scored && i + 1 < n) {
            selector.selectBest(*moves, i + 1);
            selected = i + 1;
            tt.prefetch(pos.keyAfter((*moves)[i + 1]));
        }

        // Step 13.2. The previous move was illegal
        Move& m = moves != nullptr ? (*moves)[i] : hashMove;
        if (pos.getPiece(m.to) == oppKing)
            return mateIn(ply);

        // Step 13.3. Classify
        const bool isPromotion = m.promoteTo != Piece::EMPTY;
        const bool capture = isCapture(m, targets);
        int childRecapture = -1;
        if (capture) {
            const int victim = pos.getPiece(m.to);
            const int mover = pos.getPiece(m.from);
            if (std::abs(Evaluate::pieceValue[victim] - Evaluate::pieceValue[mover]) < pV / 2 &&
                std::abs(SEE(m)) < pV / 2)
                childRecapture = m.to;
        }

        // Step 13.4. Futility pruning of quiet non-checking moves (never the first)
        assert(i > 0 || !legalSeen);
        if (futile && !capture && !isPromotion && legalSeen && !givesCheck(checkSquares, m))
            continue;
        // The child's table entry starts loading while the move is classified and made, unless
        // it was asked for when the move was picked.
        if (!prefetched)
            tt.prefetch(pos.keyAfter(m));

        // Step 13.5. Recapture and mate-threat extension
        const int ext = std::max(m.to == recaptureSquare ? 1 : 0, x);

        // Step 13.6. Late-move reduction
        int d = depth - 1 + ext;
        int red = 0;
        const bool openWindow = beta > alpha + 1;
        if (!(depth < 3 || inCheck || capture || openWindow || ext != 0 || isPromotion)) {
            d = depth - 1;
            if (!givesCheck(checkSquares, m)) {
                quietCount++;
                if (quietCount > 3) {
                    d = depth - 2;
                    red = 1;
                }
            }
        }

        // Step 13.7. Play the move
        posHashList.push_back(pos.zobristHash());
        pos.makeMove(m, ui);

        // Step 13.8. Full window for the first move, null window after
        int s = -negaScout(-b, -alpha, ply + 1, d, childRecapture);

        // Step 13.9. Re-search a null-window result inside the window
        if (s > alpha && s < beta && b != beta && s != mated)
            s = -negaScout(-beta, -alpha, ply + 1, d + red, childRecapture);

        // Step 13.10. Take the move back
        m.score = s;
        posHashList.pop_back();
        pos.unMakeMove(m, ui);

        // Step 13.11. A move that is not refuted by a king capture is legal
        if (s != mated)
            legalSeen = true;

        // Step 13.12. Best so far
        best = std::max(best, s);
        if (s > alpha) {
            alpha = s;
            bestIdx = i;
        }

        // Step 13.13. Cut-off
        if (alpha >= beta) {
            if (!capture) {
                kt.addKiller(ply, m);
                ht.addSuccess(pos, m);
                if (i > 0)  // a hash move that cuts off had nothing searched before it, nor a list
                    ht.addFails(pos, *moves, i);
            }
            tt.insert(pos.historyHash(), m, TranspositionTable::T_GE, ply, depth);
            return alpha;
        }

        // Step 13.14. Null window for the next move
        b = alpha + 1;

        // Step 13.15. The hash move did not cut off: the list, as if the hash move had been
        // found in it and swapped to the front
        if (moves == nullptr) {
            lease.emplace(moveGen, moveGen.pseudoLegalMoves(pos));
            moves = &lease->list;
            [[maybe_unused]] const bool found = selectHashMove(*moves, &hashMove);
            assert(found);
            (*moves)[0].score = hashMove.score;
            n = int(moves->size());
        }
    }

    // Step 14. Store the result; no legal move and not in check is stalemate
    if (legalSeen || inCheck) {
        if (bestIdx < 0) {
            Move noMove = emptyMove;
            noMove.score = best;
            tt.insert(pos.historyHash(), noMove, TranspositionTable::T_LE, ply, depth);
        } else {
            tt.insert(pos.historyHash(), (*moves)[bestIdx], TranspositionTable::T_EXACT, ply, depth);
        }
        return best;
    }
    return 0;
}

int Search::quiesce(int alpha, int beta, int ply, int depth, bool inCheck) {
    assert(-MATE0 <= alpha && alpha < beta && beta <= MATE0);
    assert(ply >= 0 && depth <= 0);
    // Step 1. Counting
    qNodes++;
    totalNodes++;
    if (ply > selDepth)
        selDepth = ply;

    // Step 2. Stand pat; a side in check starts from the mated score
    const int s = inCheck ? matedIn(ply) : eval.evalPos(pos);

    // Step 3. Stand-pat cut-off
    if (s >= beta) {
        if (depth == 0 && MoveGen::canTakeKing(pos))
            return mateIn(ply);
        return s;
    }

    // Step 4. Window
    int best = s;
    alpha = std::max(alpha, s);

    // Step 5. Moves: checks are tried only near the top
    const bool tryChecks = depth > -3;
    const bool capturesOnly = !inCheck && !tryChecks;
    // The captures-only list is exactly what scoring the full list with captures only keeps.
    const MoveGen::Lease lease(moveGen,
                               capturesOnly ? moveGen.pseudoLegalCaptures(pos) : moveGen.pseudoLegalMoves(pos));
    MoveList& moves = lease.list;
    const int n = int(moves.size());
    const int oppKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
    const std::uint64_t targets = captureTargets();
    UndoInfo ui;
    MoveGen::CheckSquares checkSquares;  // filled at the first quiet move that needs it

    // Steps 6.2 to 6.6 for one move; true when the node returns result. Inlined at both calls:
    // a call per move costs more than the second copy.
    int result = 0;
    const auto visit = [&](const Move& m) __attribute__((always_inline)) {
        // Step 6.2. The previous move was illegal
        if (pos.getPiece(m.to) == oppKing) {
            qNodes++;
            totalNodes++;
            result = mateIn(ply);
            return true;
        }

        bool childInCheck = false;
        if (!inCheck) {
            // Step 6.3. Not in check: losing exchanges are skipped, quiet moves only when they check
            if (m.score < 0)
                return false;
            if (isQuiet(m, targets)) {
                if (!tryChecks || !givesCheck(checkSquares, m))
                    return false;
                pos.makeMove(m, ui);
                childInCheck = true;
            } else {
                childInCheck = depth - 1 > -4 && givesCheck(checkSquares, m);
                pos.makeMove(m, ui);
            }
        } else {
            // Step 6.4. In check: every evasion
            childInCheck = depth - 1 > -4 && givesCheck(checkSquares, m);
            pos.makeMove(m, ui);
        }

        // Step 6.5. Search the child
        const int v = -quiesce(-beta, -alpha, ply + 1, depth - 1, childInCheck);
        pos.unMakeMove(m, ui);

        // Step 6.6. Fail-soft window update
        if (v > best) {
            if (v > alpha) {
                if (v >= beta) {
                    result = v;
                    return true;
                }
                alpha = v;
            }
            best = v;
        }
        return false;
    };

    int i = 0;
    if (!inCheck && !capturesOnly && n <= 64) {
        // Of the quiet moves, the bulk of this list, only checks are searched. Captures scoring
        // above every quiet move are picked first in any case, so the quiet moves are scored
        // only once the picks reach them, and not at all when no move left would be searched.
        std::uint64_t above = scoreCapturesFirst(moves, ply);
        for (; above != 0 && i < 8; i++) {
            // Step 6.1 among those captures: the first of the best scores, swapped to i
            int b = std::countr_zero(above);
            for (std::uint64_t rest = above & (above - 1); rest != 0; rest &= rest - 1) {
                const int p = std::countr_zero(rest);
                if (moves[p].score > moves[b].score)
                    b = p;
            }
            above &= ~(std::uint64_t(1) << b);
            if (b != i) {
                std::swap(moves[i], moves[b]);
                if ((above >> i & 1) != 0)
                    above ^= (std::uint64_t(1) << i) | (std::uint64_t(1) << b);
            }
            if (visit(moves[i]))
                return result;
        }
        if (i < 8) {
            if (!anyToSearch(moves, i, checkSquares))
                return best;
            scoreQuietMoves(moves, i, ply);
        }
    } else if (capturesOnly) {
        // The generator's captures and promotions: nothing to drop.
        for (Move& m : moves)
            m.score = see(m);
    } else {
        scoreMoveList(moves, false, ply);
    }
    MoveListSelector selector;
    if (i < 8)
        selector.reset(moves, i);

    // Step 6. Search the moves
    for (; i < n; i++) {
        // Step 6.1. Best first for the first eight moves
        if (i < 8)
            selector.selectBest(moves, i);
        if (visit(moves[i]))
            return result;
    }

    // Step 7. Done
    return best;
}

bool Search::anyLegalMove(const MoveList& moves) {
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        const bool legal = !MoveGen::canTakeKing(pos);
        pos.unMakeMove(m, ui);
        if (legal)
            return true;
    }
    return false;
}

bool Search::canClaimDraw50(const Position& pos) {
    return pos.halfMoveClock >= 100;
}

bool Search::canClaimDrawRep(const Position& pos, const std::vector<std::int64_t>& posHashList, int posHashFirstNew) {
    const std::int64_t key = pos.zobristHash();
    int count = 0;
    for (int i = int(posHashList.size()) - 4; i >= 0; i -= 2) {
        if (posHashList[i] == key) {
            count++;
            // Once inside the search path is enough.
            if (i >= posHashFirstNew) {
                count++;
                break;
            }
        }
    }
    return count >= 2;
}

namespace {

// Exchange order of the pieces: the cheapest first, and a bishop before a knight of equal value
// (a knight is used only when strictly cheaper than every ray piece).
constexpr int seeRank[Piece::nPieceTypes] = {0, 5, 4, 3, 1, 2, 0, 5, 4, 3, 1, 2, 0};
static_assert(Evaluate::pieceValue[Piece::WPAWN] < Evaluate::pieceValue[Piece::WBISHOP] &&
              Evaluate::pieceValue[Piece::WBISHOP] <= Evaluate::pieceValue[Piece::WKNIGHT] &&
              Evaluate::pieceValue[Piece::WKNIGHT] < Evaluate::pieceValue[Piece::WROOK] &&
              Evaluate::pieceValue[Piece::WROOK] < Evaluate::pieceValue[Piece::WQUEEN] &&
              Evaluate::pieceValue[Piece::WQUEEN] < Search::KING_SEE_VALUE);

struct SeeValues {
    int v[Piece::nPieceTypes];
};

constexpr SeeValues seeValues = [] {
    SeeValues t{};
    for (int p = 0; p < Piece::nPieceTypes; p++)
        t.v[p] = Evaluate::pieceValue[p];
    t.v[Piece::WKING] = t.v[Piece::BKING] = Search::KING_SEE_VALUE;
    return t;
}();

}  // namespace

int Search::SEEgetPieceValue(int piece) {
    return seeValues.v[piece];
}

int Search::SEEnextAttacker(int square, int dir, int dist) {
    if (dist >= bitTables.rayLen[dir][square])
        return -1;
    const int start = square + dist * BitBoard::dirDelta[dir];
    const int b = BitBoard::firstBlocker(bitTables, dir, start, pos.occupied());
    if (b < 0)
        return -1;
    const int d = bitTables.distance[square][b];
    const int p = pos.getPiece(b);
    if (d == 1) {
        if (p == Piece::WKING || p == Piece::BKING)
            return 1;
        if (p == Piece::WPAWN && dirDy[dir] == -1 && dirDx[dir] != 0)
            return 1;
        if (p == Piece::BPAWN && dirDy[dir] == 1 && dirDx[dir] != 0)
            return 1;
    }
    if (p == Piece::WQUEEN || p == Piece::BQUEEN)
        return d;
    if ((dir & 1) != 0 && (p == Piece::WBISHOP || p == Piece::BBISHOP))
        return d;
    if ((dir & 1) == 0 && (p == Piece::WROOK || p == Piece::BROOK))
        return d;
    return -1;
}

int Search::SEE(const Move& m) {
    return see(m);
}

inline int Search::see(const Move& m) {
    // Step 1. The piece taken first
    const int sq = m.to;
    int taken = SEEgetPieceValue(pos.getPiece(sq));
    if (sq == pos.epSquare)
        taken = Evaluate::pieceValue[Piece::WPAWN];

    // Step 2. Taking the king ends everything
    if (taken == KING_SEE_VALUE)
        return KING_SEE_VALUE;

    // Step 3. Only en passant and castling change more than the two squares of the move, so
    // only they are played; otherwise the origin is emptied in the occupancy (which is all the
    // attacker sets look at) and the mover, or what it promotes to, stands on the square. No
    // line from sq looks at sq itself, so occ leaves it out, and with it whatever the piece
    // sets still show there.
    const int mover = pos.getPiece(m.from);
    if (sq == pos.epSquare || ((mover == Piece::WKING || mover == Piece::BKING) && pos.castleOf(m) >= 0))
        return playedSEE(m, taken);
    const std::uint64_t occ = pos.occupied() & ~(1ULL << m.from) & ~(1ULL << sq);
    const int onSq = SEEgetPieceValue(m.promoteTo != Piece::EMPTY ? m.promoteTo : mover);
    return taken - seeExchange(sq, occ, !pos.whiteMove, onSq);
}

int Search::playedSEE(const Move& m, int taken) {
    // A castling king lands on its own square; in Chess960 the move goes to its own rook.
    const int castle = pos.castleOf(m);
    const int sq = castle >= 0 ? pos.castling.wing(castle).kingTo : m.to;
    if (castle >= 0)
        taken = 0;
    pos.makeMove(m, seeUi);
    const std::uint64_t occ = pos.occupied() & ~(1ULL << sq);
    const int s = seeExchange(sq, occ, pos.whiteMove, SEEgetPieceValue(pos.getPiece(sq)));
    pos.unMakeMove(m, seeUi);
    return taken - s;
}

[[gnu::always_inline]] inline int Search::seeExchange(int sq, std::uint64_t occ, bool white, int onSq) {
    // Step 4. The attackers: the first piece on each ray when it can capture along it, the
    // pawns and kings next to the square, and the knights. The board's piece sets may still
    // hold the mover on its origin; every set is cut to occ. A piece that has captured leaves
    // occ, which opens its ray to whatever stands behind it.
    const auto& bb = pos.pieceBB;
    const auto& t = bitTables;
    const std::uint64_t rooksQueens = bb[Piece::WROOK] | bb[Piece::BROOK] | bb[Piece::WQUEEN] | bb[Piece::BQUEEN];
    const std::uint64_t bishopsQueens = bb[Piece::WBISHOP] | bb[Piece::BBISHOP] | bb[Piece::WQUEEN] | bb[Piece::BQUEEN];
    std::uint64_t att = (t.pawnAttackers[0][sq] & bb[Piece::WPAWN]) | (t.pawnAttackers[1][sq] & bb[Piece::BPAWN]) |
                        (t.knightAttacks[sq] & (bb[Piece::WKNIGHT] | bb[Piece::BKNIGHT])) |
                        (t.kingZone[sq] & (bb[Piece::WKING] | bb[Piece::BKING]));
    if ((t.rookRays[sq] & rooksQueens & occ) != 0)
        att |= BitBoard::rookAttacks(lineTables, sq, occ) & rooksQueens;
    if ((t.bishopRays[sq] & bishopsQueens & occ) != 0)
        att |= BitBoard::bishopAttacks(lineTables, sq, occ) & bishopsQueens;
    att &= occ;

    const auto& dirOf = squareRelations.direction[sq];
    int n = 1;
    while (true) {
        const std::uint64_t mine = att & pos.colourBB[white ? 0 : 1];
        if (mine == 0)
            break;
        // The cheapest attacker; among equal ones the one on the lowest direction.
        int from = std::countr_zero(mine);
        int piece = pos.squares[from];
        if ((mine & (mine - 1)) != 0) {
            int best = seeRank[piece] * 16 + dirOf[from];
            for (std::uint64_t rest = mine & (mine - 1); rest != 0; rest &= rest - 1) {
                const int s = std::countr_zero(rest);
                const int key = seeRank[pos.squares[s]] * 16 + dirOf[s];
                if (key < best) {
                    best = key;
                    from = s;
                }
            }
            piece = pos.squares[from];
        }
        captures[n++] = onSq;
        if (onSq == KING_SEE_VALUE)
            break;
        const std::uint64_t bit = 1ULL << from;
        occ ^= bit;
        att ^= bit;
        // A piece behind it on the same ray may now capture.
        const int d = dirOf[from];
        if (d < 8) {
            const std::uint64_t beyond = t.rays[d][from] & occ;
            const std::uint64_t sliders = beyond & ((d & 1) != 0 ? bishopsQueens : rooksQueens);
            if (sliders != 0) {
                const std::uint64_t first =
                    BitBoard::positiveDir(d) ? beyond & (0 - beyond) : 1ULL << (63 - std::countl_zero(beyond));
                att |= first & sliders;
            }
        }
        onSq = seeValues.v[piece];
        white = !white;
    }

    // Step 5. Each side may stop capturing when going on would lose
    int s = 0;
    for (int k = n - 1; k >= 1; k--)
        s = std::max(0, captures[k] - s);
    return s;
}

void Search::scoreMoveList(MoveList& moves, bool capturesOnly, int ply) {
    scoreMoves(moves, 0, capturesOnly, ply);
}

void Search::scoreMoves(MoveList& moves, int start, bool capturesOnly, int ply) {
    // Scores are written in place: copying a move and then patching its score makes the
    // processor wait for the partial store.
    const int n = int(moves.size());
    const std::uint64_t targets = captureTargets();
    if (capturesOnly) {
        int w = start;
        for (int i = start; i < n; i++) {
            Move& m = moves[i];
            if (isQuiet(m, targets))
                continue;
            m.score = see(m);
            if (w != i)
                moves[w] = m;
            w++;
        }
        moves.resize(w);
        return;
    }
    const History::Reader history(ht);  // one hold of the history's lock for the pass
    // Most moves land on no killer's square and need no comparison with the killers.
    const std::uint64_t killerTo = kt.killerTargets(ply);
    for (int i = start; i < n; i++) {
        Move& m = moves[i];
        const bool cap = !isQuiet(m, targets);
        const int e = cap ? see(m) : 0;
        m.score = orderingScore(m, e, history, killerTo, ply);
    }
}

namespace {

// A quiet move scores at most a first killer's 4 plus the killer bonus; history gives 0..49.
constexpr int killerBonus = 50;
constexpr int maxQuietScore = 4 + killerBonus;
static_assert(History::MAX_SCORE < maxQuietScore);

}  // namespace

inline int Search::orderingScore(const Move& m, int exchange, const History::Reader& history, std::uint64_t killerTo,
                                 int ply) const {
    const int k = (killerTo >> m.to) & 1 ? kt.getKillerScore(ply, m) : 0;
    return k > 0 ? k + exchange + killerBonus : exchange + history.getHistScore(pos, m);
}

std::uint64_t Search::scoreCapturesFirst(MoveList& moves, int ply) {
    assert(moves.size() <= 64);
    const History::Reader history(ht);
    const std::uint64_t killerTo = kt.killerTargets(ply);
    std::uint64_t above = 0;
    const int n = int(moves.size());
    const std::uint64_t targets = captureTargets();
    for (int i = 0; i < n; i++) {
        Move& m = moves[i];
        // Fresh from the generator, the quiet moves still score 0, which is all a quiet move
        // must score where the full order is not needed: not below 0.
        if (isQuiet(m, targets))
            continue;
        m.score = orderingScore(m, see(m), history, killerTo, ply);
        if (m.score > maxQuietScore)
            above |= std::uint64_t(1) << i;
    }
    return above;
}

void Search::scoreQuietMoves(MoveList& moves, int start, int ply) {
    const History::Reader history(ht);
    const std::uint64_t killerTo = kt.killerTargets(ply);
    const int n = int(moves.size());
    const std::uint64_t targets = captureTargets();
    for (int i = start; i < n; i++) {
        Move& m = moves[i];
        if (isQuiet(m, targets))
            m.score = orderingScore(m, 0, history, killerTo, ply);
    }
}

bool Search::anyToSearch(const MoveList& moves, int start, MoveGen::CheckSquares& cs) const {
    const int n = int(moves.size());
    const std::uint64_t targets = captureTargets();
    for (int i = start; i < n; i++) {
        const Move& m = moves[i];
        if (isQuiet(m, targets) ? givesCheck(cs, m) : m.score >= 0)
            return true;
    }
    return false;
}

bool Search::selectHashMove(MoveList& moves, const Move* hashMove) {
    if (!hashMove)
        return false;
    for (std::size_t i = 0; i < moves.size(); i++) {
        if (moves[i].equals(*hashMove)) {
            std::swap(moves[i], moves[0]);
            return true;
        }
    }
    return false;
}

void Search::selectBest(MoveList& moves, int from) {
    if (int(moves.size()) - from < 2)
        return;
    int b = from;
    int bestScore = moves[from].score;
    const int n = int(moves.size());
    for (int i = from + 1; i < n; i++) {
        if (moves[i].score > bestScore) {
            bestScore = moves[i].score;
            b = i;
        }
    }
    if (b != from)
        std::swap(moves[b], moves[from]);
}

}  // namespace chess
