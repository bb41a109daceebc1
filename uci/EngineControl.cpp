#include "uci/EngineControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <ostream>

#include "chess/board/Clock.h"
#include "chess/board/DecimalNumber.h"
#include "chess/engine/EngineName.h"
#include "chess/board/IntClamp.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/Piece.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "chess/board/UndoInfo.h"
#include "uci/LineOutput.h"

namespace uci {

using chess::Move;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::TranspositionTable;

namespace {

bool containsMove(const MoveList& list, const Move& m) {
    return std::any_of(list.begin(), list.end(), [&](const Move& x) { return x.equals(m); });
}

}  // namespace

EngineControl::EngineControl(std::ostream& os)
    : os(os), tt(std::make_unique<TranspositionTable>(TranspositionTable::log2SizeForMB(16))) {}

EngineControl::~EngineControl() {
    stopSearch();
}

// ---------------------------------------------------------------------------
// Options

void EngineControl::printOptions(std::ostream& os) {
    LineOutput::println(os, "option name Hash type spin default 16 min 1 max 2048");
    LineOutput::println(os, "option name OwnBook type check default false");
    LineOutput::println(os, "option name Ponder type check default true");
    LineOutput::println(os, "option name UCI_AnalyseMode type check default false");
    LineOutput::println(os, std::string("option name UCI_EngineAbout type string default ") + chess::engineName +
                                " by Ormsvard, see " + homePage);
}

bool EngineControl::isTrue(const std::string& value) {
    return chess::toLower(value) == "true";
}

void EngineControl::setOption(const std::string& name, const std::string& value) {
    if (name == "hash") {
        const std::optional<int> parsed = chess::DecimalNumber::parseInt(value);
        if (!parsed)
            return;  // no number: the option and the table stay as they are
        const int mb = std::min(*parsed, MAX_HASH_MB);
        stopSearch();  // the running search borrows the table
        const int oldMB = hashSizeMB;
        hashSizeMB = mb;
        if (!setupTTChecked())
            hashSizeMB = oldMB;
    } else if (name == "ownbook") {
        stopSearch();
        ownBook = isTrue(value);
        prepareBook();
    } else if (name == "ponder") {
        stopSearch();
        ponderMode = isTrue(value);
    } else if (name == "uci_analysemode") {
        stopSearch();
        analyseMode = isTrue(value);
    }
}

void EngineControl::newGame() {
    stopSearch();
    tt->clear();
}

void EngineControl::setupTT() {
    setupTTChecked();
}

bool EngineControl::setupTTChecked() {
    // The table is rebuilt in place: a failed allocation keeps the old one (see resize).
    try {
        tt->resize(TranspositionTable::log2SizeForMB(hashSizeMB));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Starting and stopping

void EngineControl::startSearch(const Position& gamePos, const MoveList& moves, const SearchParams& sPar) {
    const std::int64_t received = chess::steadyMillis();
    stopSearch();
    goReceivedMillis = received;
    setupPosition(gamePos, moves);
    computeTimeLimit(sPar);
    ponder = false;
    infinite = maxTimeLimit < 0 && maxDepth < 0 && maxNodes < 0;
    searchMoves = sPar.searchMoves;
    startThread(minTimeLimit, maxTimeLimit, maxDepth, maxNodes);
}

void EngineControl::startPonder(const Position& gamePos, const MoveList& moves, const SearchParams& sPar) {
    stopSearch();
    goReceivedMillis = -1;  // the limits apply from the ponderhit on, counted from the search's start
    setupPosition(gamePos, moves);
    computeTimeLimit(sPar);  // kept for ponderHit
    searchMoves = sPar.searchMoves;
    ponder = true;
    infinite = false;
    startThread(-1, -1, -1, -1);
}

void EngineControl::ponderHit() {
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        if (sc) {
            setPendingLimits(minTimeLimit, maxTimeLimit);
            sc->timeLimit(minTimeLimit, maxTimeLimit);
        }
    }
    infinite = maxTimeLimit < 0 && maxDepth < 0 && maxNodes < 0;
    ponder = false;
}

void EngineControl::stopSearch() {
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        if (running) {
            setPendingLimits(0, 0);
            sc->timeLimit(0, 0);
            ponder = false;
            infinite = false;
        }
    }
    joinFinishedThread();
}

bool EngineControl::isSearching() {
    std::lock_guard<std::mutex> lock(threadMutex);
    return running;
}

void EngineControl::joinFinishedThread() {
    if (engineThread.joinable())
        engineThread.join();
}

void EngineControl::setPendingLimits(int minLimit, int maxLimit) {
    std::lock_guard<std::mutex> lock(limitMutex);
    limitsPending = true;
    pendingMinLimit = minLimit;
    pendingMaxLimit = maxLimit;
}

void EngineControl::applyPendingLimits() {
    std::lock_guard<std::mutex> lock(limitMutex);
    if (limitsPending)
        sc->timeLimit(pendingMinLimit, pendingMaxLimit);
}

void EngineControl::Reporter::notifyDepth(int depth) {
    SearchListener::notifyDepth(depth);
    ctrl.applyPendingLimits();
}

// ---------------------------------------------------------------------------
// The steps of a search start

void EngineControl::setupPosition(Position p, const MoveList& moves) {
    posHashList.clear();
    chess::UndoInfo ui;
    for (const Move& m : moves) {
        posHashList.push_back(p.hashKey);
        p.makeMove(m, ui);
    }
    pos = p;
}

void EngineControl::computeTimeLimit(const SearchParams& sPar) {
    minTimeLimit = -1;
    maxTimeLimit = -1;
    maxDepth = -1;
    maxNodes = -1;
    moveTimeLimits = false;
    // The first rule that applies decides; a depth, mate or node search is bounded as well by
    // the time a movetime or the mover's clock gives, whichever limit comes first ends it.
    if (sPar.infinite)
        return;
    if (sPar.depth > 0) {
        maxDepth = sPar.depth;
        boundByTime(sPar);
        return;
    }
    if (sPar.mate > 0) {
        maxDepth = chess::clampToInt(2 * std::int64_t(sPar.mate) - 1);
        boundByTime(sPar);
        return;
    }
    if (sPar.moveTime > 0) {
        setMoveTimeLimits(sPar.moveTime);
        return;
    }
    if (sPar.nodes > 0) {
        maxNodes = sPar.nodes;
        boundByTime(sPar);
        return;
    }
    setClockLimits(sPar);
}

void EngineControl::boundByTime(const SearchParams& sPar) {
    if (sPar.moveTime > 0)
        setMoveTimeLimits(sPar.moveTime);
    else if ((pos.whiteMove ? sPar.wTime : sPar.bTime) != 0)
        setClockLimits(sPar);
}

void EngineControl::setMoveTimeLimits(int moveTime) {
    // Stopping, unwinding and writing the line take a little time too.
    minTimeLimit = maxTimeLimit = std::max(0, moveTime - MOVE_TIME_MARGIN_MS);
    moveTimeLimits = true;
}

void EngineControl::setClockLimits(const SearchParams& sPar) {
    // A movestogo of 0 or below counts as not given.
    std::int64_t moves = sPar.movesToGo > 0 ? sPar.movesToGo : 999;
    moves = std::min<std::int64_t>(moves, 45);
    if (ponderMode)
        moves = std::int64_t(std::ceil(double(moves) * 0.65));
    const bool white = pos.whiteMove;
    const std::int64_t time = white ? sPar.wTime : sPar.bTime;
    const std::int64_t inc = white ? sPar.wInc : sPar.bInc;
    const std::int64_t limit = (inc * (moves - 1) + time - 1000) / moves;
    const std::int64_t minL = std::int64_t(double(limit) * 0.85);
    const std::int64_t maxL = std::int64_t(double(minL) * 2.5);
    const std::int64_t left = time - 1000;
    minTimeLimit = chess::clampToInt(std::max<std::int64_t>(0, std::min(minL, left)));
    maxTimeLimit = chess::clampToInt(std::max<std::int64_t>(0, std::min(maxL, left)));
}

void EngineControl::startThread(int minTL, int maxTL, int maxD, int maxN) {
    // Never two searches at once: the previous thread has printed its line and ended.
    stopSearch();
    prepareBook();

    MoveList rootMoves = chess::legalMoves(pos);
    if (!searchMoves.empty()) {
        rootMoves.erase(std::remove_if(rootMoves.begin(), rootMoves.end(),
                                       [&](const Move& m) { return !containsMove(searchMoves, m); }),
                        rootMoves.end());
    }

    int srchMinTimeLimit = minTL;
    int srchMaxTimeLimit = maxTL;
    if (rootMoves.size() < 2 && !infinite)
        srchMinTimeLimit = srchMaxTimeLimit = 0;  // a forced move is answered at once

    {
        std::lock_guard<std::mutex> lock(limitMutex);
        limitsPending = false;
    }
    std::lock_guard<std::mutex> lock(threadMutex);
    sc = std::make_unique<chess::Search>(pos, posHashList, *tt);
    listener = std::make_unique<Reporter>(os, *this);
    sc->setListener(listener.get());
    running = true;
    const std::int64_t fixedTimeFrom = moveTimeLimits ? goReceivedMillis : -1;
    engineThread = std::thread(&EngineControl::searchBody, this, std::move(rootMoves), srchMinTimeLimit,
                               srchMaxTimeLimit, maxD, maxN, fixedTimeFrom);
}

void EngineControl::prepareForSearch() {
    if (!isSearching())
        prepareBook();
}

void EngineControl::prepareBook() {
    if (!ownBook || book)
        return;
    try {
        book = std::make_unique<chess::Book>(false);
    } catch (const chess::Book::BookError&) {
        // The book cannot be built: the engine searches instead, as without one.
    }
}

void EngineControl::searchBody(MoveList srchMoves, int srchMinTimeLimit, int srchMaxTimeLimit, int maxD, int maxN,
                               std::int64_t fixedTimeFrom) {
    // With no move to play (mate, stalemate, searchmoves leaving nothing) there is nothing to
    // search, but the answer "0000" waits for stop or ponderhit like any other.
    std::optional<Move> m;

    // 1. Book move
    if (!srchMoves.empty() && ownBook && !analyseMode && book) {
        m = book->getBookMove(pos);
        if (m && !containsMove(srchMoves, *m))
            m.reset();  // searchmoves rule out the book's choice
    }

    // 2. Search. A movetime counts from the go command: on a busy machine this thread may
    // have waited for the processor before it got here.
    if (fixedTimeFrom >= 0 && srchMinTimeLimit > 0) {
        const std::int64_t lag = chess::steadyMillis() - fixedTimeFrom;
        srchMinTimeLimit = int(std::max<std::int64_t>(0, srchMinTimeLimit - lag));
        srchMaxTimeLimit = int(std::max<std::int64_t>(0, srchMaxTimeLimit - lag));
    }
    if (!m && !srchMoves.empty())
        m = sc->iterativeDeepening(srchMoves, srchMinTimeLimit, srchMaxTimeLimit, maxD, maxN, false);

    // 3. Hold the move while pondering or searching without limit
    while (ponder || infinite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // 4. Ponder move
    std::optional<Move> ponderMove;
    if (m)
        ponderMove = getPonderMove(pos, *m);

    // 5. Report and retire
    std::string line = "bestmove " + (m ? moveToString(*m) : std::string("0000"));
    if (ponderMove)
        line += " ponder " + moveToString(*ponderMove);
    std::lock_guard<std::mutex> lock(threadMutex);
    LineOutput::println(os, line);
    sc.reset();
    listener.reset();
    running = false;
}

std::optional<Move> EngineControl::getPonderMove(Position p, const Move& m) {
    chess::UndoInfo ui;
    p.makeMove(m, ui);
    const TranspositionTable::TTEntry ent = tt->probe(p.historyHash());
    if (ent.type == TranspositionTable::T_EMPTY || !chess::isLegal(p, ent.getMove()))
        return std::nullopt;
    return ent.getMove();
}

std::string EngineControl::moveToString(const Move& m) {
    return chess::UciMove::toString(m);
}

}  // namespace uci
