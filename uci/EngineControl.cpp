#include "uci/EngineControl.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <ostream>

#include "chess/EngineName.h"
#include "chess/NumberFormatError.h"
#include "chess/Piece.h"
#include "chess/TextIO.h"
#include "chess/UndoInfo.h"
#include "uci/LineOutput.h"

namespace uci {

using chess::Move;
using chess::MoveGen;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::TranspositionTable;

namespace {

/** GUI numbers are combined in 64 bits; the results must still fit the search's ints. */
int clampToInt(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<int>::min();
    constexpr std::int64_t hi = std::numeric_limits<int>::max();
    return int(std::clamp(v, lo, hi));
}

bool containsMove(const MoveList& list, const Move& m) {
    return std::any_of(list.begin(), list.end(), [&](const Move& x) { return x.equals(m); });
}

} // namespace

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
    LineOutput::println(os, std::string("option name UCI_EngineAbout type string default ") +
                                chess::engineName + " by Ormsvard, see " + homePage);
}

bool EngineControl::isTrue(const std::string& value) {
    std::string lower;
    for (char c : value)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "true";
}

void EngineControl::setOption(const std::string& name, const std::string& value) {
    if (name == "hash") {
        const int mb = std::min(chess::NumberFormatError::parseInt(value), MAX_HASH_MB);
        stopSearch();  // the running search borrows the table
        const int oldMB = hashSizeMB;
        hashSizeMB = mb;
        if (!setupTTChecked())
            hashSizeMB = oldMB;
    } else if (name == "ownbook") {
        stopSearch();
        ownBook = isTrue(value);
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
    // The new table is built before the old one goes, so a failed allocation keeps the old one.
    try {
        tt = std::make_unique<TranspositionTable>(TranspositionTable::log2SizeForMB(hashSizeMB));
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
    stopSearch();
    setupPosition(gamePos, moves);
    computeTimeLimit(sPar);
    ponder = false;
    infinite = maxTimeLimit < 0 && maxDepth < 0 && maxNodes < 0;
    searchMoves = sPar.searchMoves;
    startThread(minTimeLimit, maxTimeLimit, maxDepth, maxNodes);
}

void EngineControl::startPonder(const Position& gamePos, const MoveList& moves, const SearchParams& sPar) {
    stopSearch();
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
    if (sPar.infinite)
        return;
    if (sPar.depth > 0) {
        maxDepth = sPar.depth;
        return;
    }
    if (sPar.mate > 0) {
        maxDepth = clampToInt(2 * std::int64_t(sPar.mate) - 1);
        return;
    }
    if (sPar.moveTime > 0) {
        minTimeLimit = maxTimeLimit = sPar.moveTime;
        return;
    }
    if (sPar.nodes > 0) {
        maxNodes = sPar.nodes;
        return;
    }

    // The clock. A movestogo of 0 or below counts as not given.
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
    minTimeLimit = clampToInt(std::max<std::int64_t>(0, std::min(minL, left)));
    maxTimeLimit = clampToInt(std::max<std::int64_t>(0, std::min(maxL, left)));
}

void EngineControl::startThread(int minTL, int maxTL, int maxD, int maxN) {
    // Never two searches at once: the previous thread has printed its line and ended.
    stopSearch();

    MoveList rootMoves = moveGen.legalMoves(pos);
    if (!searchMoves.empty()) {
        rootMoves.erase(std::remove_if(rootMoves.begin(), rootMoves.end(),
                                       [&](const Move& m) { return !containsMove(searchMoves, m); }),
                        rootMoves.end());
    }
    if (rootMoves.empty()) {
        // Mate, stalemate or no searchmoves left: nothing to search, answer at once.
        LineOutput::println(os, "bestmove 0000");
        return;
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
    engineThread = std::thread(&EngineControl::searchBody, this, std::move(rootMoves), srchMinTimeLimit,
                               srchMaxTimeLimit, maxD, maxN);
}

void EngineControl::searchBody(MoveList srchMoves, int srchMinTimeLimit, int srchMaxTimeLimit, int maxD, int maxN) {
    // 1. Book move
    std::optional<Move> m;
    if (ownBook && !analyseMode) {
        try {
            if (!book)
                book = std::make_unique<chess::Book>(false);
            m = book->getBookMove(pos);
        } catch (const std::exception&) {
            m.reset();
        }
        if (m && !containsMove(srchMoves, *m))
            m.reset();  // searchmoves rule out the book's choice
    }

    // 2. Search
    if (!m) {
        try {
            m = sc->iterativeDeepening(srchMoves, srchMinTimeLimit, srchMaxTimeLimit, maxD, maxN, false);
        } catch (...) {
            m = srchMoves[0];  // the GUI still gets exactly one answer
        }
    }

    // 3. Hold the move while pondering or searching without limit
    while (ponder || infinite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // 4. Ponder move
    std::optional<Move> ponderMove;
    try {
        ponderMove = getPonderMove(pos, *m);
    } catch (const std::exception&) {
        ponderMove.reset();
    }

    // 5. Report and retire
    std::string line = "bestmove " + moveToString(*m);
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
    std::optional<Move> result;
    const TranspositionTable::TTEntry& ent = tt->probe(p.historyHash());
    if (ent.type != TranspositionTable::T_EMPTY) {
        const Move candidate = ent.getMove();
        if (containsMove(moveGen.legalMoves(p), candidate))
            result = candidate;
    }
    p.unMakeMove(m, ui);
    return result;
}

std::string EngineControl::moveToString(const Move& m) {
    std::string ret = chess::TextIO::squareToString(m.from) + chess::TextIO::squareToString(m.to);
    switch (m.promoteTo) {
    case Piece::WQUEEN:
    case Piece::BQUEEN:
        ret += "q";
        break;
    case Piece::WROOK:
    case Piece::BROOK:
        ret += "r";
        break;
    case Piece::WBISHOP:
    case Piece::BBISHOP:
        ret += "b";
        break;
    case Piece::WKNIGHT:
    case Piece::BKNIGHT:
        ret += "n";
        break;
    default:
        break;
    }
    return ret;
}

} // namespace uci
