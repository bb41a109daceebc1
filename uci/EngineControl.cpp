/*
 * Turns UCI option changes and go, ponderhit and stop requests into jobs for the engine. A search
 * start runs in a fixed order: the position is set up first, because the time limits depend on the
 * side to move, then the limits are computed, then the ponder and infinite flags are set, and only
 * then does startThread build the job from those fields. The two flags decide whether a finished
 * search holds back its answer. Options that touch the table, the book or the search mode stop a
 * running search before they change anything.
 */
#include "uci/EngineControl.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <ostream>

#include "chess/board/Clock.h"
#include "chess/board/DecimalNumber.h"
#include "chess/board/IntClamp.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/Piece.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "chess/board/UndoInfo.h"
#include "chess/engine/ClockTime.h"
#include "chess/engine/EngineName.h"
#include "uci/LineOutput.h"

namespace uci {

using chess::Move;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::TranspositionTable;
using Level = chess::StrengthLevel;

namespace {

bool containsMove(const MoveList& list, const Move& m) {
    return std::any_of(list.begin(), list.end(), [&](const Move& x) { return x.equals(m); });
}

}  // namespace

// The 16 MB here matches the initial hashSizeMB and the default announced for Hash, so all three
// must change together.
EngineControl::EngineControl(std::ostream& os) : os(os), listener(os), engine(TranspositionTable::log2SizeForMB(16)) {}

EngineControl::~EngineControl() {
    // The engine's callbacks point into this object and its listener, so the search has to end
    // before any member is destroyed.
    stopSearch();
}

// ---------------------------------------------------------------------------
// Options

void EngineControl::printOptions(std::ostream& os) {
    // The defaults printed here repeat the initial values of the fields, for example 16 for
    // hashSizeMB and true for ponderMode. A GUI that sees its wanted value as the default may send
    // nothing, so the two must agree.
    LineOutput::println(os, "option name Hash type spin default 16 min 1 max 2048");
    LineOutput::println(os, "option name Clear Hash type button");
    LineOutput::println(os, "option name Threads type spin default 1 min 1 max " +
                                std::to_string(chess::Engine::MAX_THREADS));
    LineOutput::println(os, "option name Move Overhead type spin default 0 min 0 max " +
                                std::to_string(MAX_MOVE_OVERHEAD_MS));
    LineOutput::println(os, "option name MultiPV type spin default 1 min 1 max " + std::to_string(MAX_MULTI_PV));
    LineOutput::println(os, "option name OwnBook type check default false");
    LineOutput::println(os, "option name Ponder type check default true");
    LineOutput::println(os, "option name UCI_AnalyseMode type check default false");
    LineOutput::println(os, "option name UCI_Chess960 type check default false");
    LineOutput::println(os, "option name UCI_LimitStrength type check default false");
    LineOutput::println(os, "option name UCI_Elo type spin default " + std::to_string(Level::DEFAULT_ELO) + " min " +
                                std::to_string(Level::MIN_ELO) + " max " + std::to_string(Level::MAX_ELO));
    LineOutput::println(os, "option name Skill Level type spin default " + std::to_string(Level::MAX_SKILL) +
                                " min 0 max " + std::to_string(Level::MAX_SKILL));
    LineOutput::println(os, "option name UCI_EngineAbout type string default " + nameAndAuthor() + ", see " + homePage);
}

std::string EngineControl::nameAndAuthor() {
    return std::string(chess::engineName) + " by " + chess::engineAuthor;
}

bool EngineControl::isTrue(const std::string& value) {
    // Only "true", in any letter case, switches an option on; "1" or an empty value counts as
    // false.
    return chess::toLower(value) == "true";
}

// Names are compared in lower case, so the caller must pass them that way. A name that matches no
// branch is ignored without a message.
void EngineControl::setOption(const std::string& name, const std::string& value) {
    if (name == "hash") {
        const std::optional<int> parsed = chess::DecimalNumber::parseInt(value);
        if (!parsed)
            return;  // no number: the option and the table stay as they are
        const int mb = std::min(*parsed, MAX_HASH_MB);
        stopSearch();  // the running search borrows the table
        const int oldMB = hashSizeMB;
        // setupTTChecked takes the size from this field, so it is set before the call and put back
        // if the allocation fails. The reported size thus keeps matching the table in use.
        hashSizeMB = mb;
        if (!setupTTChecked())
            hashSizeMB = oldMB;
    } else if (name == "clear hash") {
        clearHash();
    } else if (name == "move overhead") {
        // No search is stopped here: the overhead is read only when clock limits are computed, so
        // a new value counts from the next go.
        if (const std::optional<int> ms = chess::DecimalNumber::parseInt(value))
            moveOverheadMs = std::clamp(*ms, 0, MAX_MOVE_OVERHEAD_MS);
    } else if (name == "ownbook") {
        stopSearch();
        ownBook = isTrue(value);
        // Switching OwnBook off does not discard a book already built, so switching it on again
        // costs nothing.
        prepareBook();
    } else if (name == "ponder") {
        stopSearch();
        ponderMode = isTrue(value);
    } else if (name == "uci_analysemode") {
        stopSearch();
        analyseMode = isTrue(value);
    } else if (name == "threads" || name == "multipv" || name == "uci_limitstrength" || name == "uci_elo" ||
               name == "skill level") {
        setEngineSetting(name, value);
    }
}

// Changes one field in a copy of the engine's settings and hands the whole copy back, so the
// others keep their values. Numbers out of range are clamped, not refused: threads 0 becomes 1.
// The last else stands for "skill level", so a new name in setOption's list needs its own branch
// here.
void EngineControl::setEngineSetting(const std::string& name, const std::string& value) {
    // The engine takes them at the next search; a running one goes on as it began.
    chess::Engine::Settings s = engine.settings();
    if (name == "uci_limitstrength") {
        s.limitStrength = isTrue(value);
    } else {
        const std::optional<int> n = chess::DecimalNumber::parseInt(value);
        if (!n)
            return;
        if (name == "threads")
            s.threads = std::clamp(*n, 1, chess::Engine::MAX_THREADS);
        else if (name == "multipv")
            s.multiPv = std::clamp(*n, 1, MAX_MULTI_PV);
        else if (name == "uci_elo")
            s.elo = std::clamp(*n, Level::MIN_ELO, Level::MAX_ELO);
        else
            s.skillLevel = std::clamp(*n, 0, Level::MAX_SKILL);
    }
    engine.setSettings(s);
}

void EngineControl::newGame() {
    clearHash();
}

void EngineControl::clearHash() {
    stopSearch();  // the running search borrows the table
    engine.table().clear();
}

void EngineControl::setupTT() {
    setupTTChecked();
}

bool EngineControl::setupTTChecked() {
    // The table is rebuilt in place: a failed allocation keeps the old one (see resize).
    try {
        engine.table().resize(TranspositionTable::log2SizeForMB(hashSizeMB));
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
    // Taken before the position is replayed, so that a movetime also covers the time spent on
    // preparation.
    goReceivedMillis = chess::steadyMillis();
    setupPosition(gamePos, moves);
    computeTimeLimit(sPar);
    ponder = false;
    // With no time, depth or node limit nothing would end the search by itself, so its answer is
    // held until stop. The flag must be set before startThread, which reads it for the hold.
    infinite = maxTimeLimit < 0 && maxDepth < 0 && maxNodes < 0;
    searchMoves = sPar.searchMoves;
    startThread(minTimeLimit, maxTimeLimit, maxDepth, maxNodes);
}

void EngineControl::startPonder(const Position& gamePos, const MoveList& moves, const SearchParams& sPar) {
    goReceivedMillis = -1;  // the limits apply from the ponderhit on, counted from the search's start
    setupPosition(gamePos, moves);
    computeTimeLimit(sPar);  // kept for ponderHit
    searchMoves = sPar.searchMoves;
    ponder = true;
    infinite = false;
    // All four limits are off while pondering; the computed ones stay in the fields.
    startThread(-1, -1, -1, -1);
}

void EngineControl::ponderHit() {
    engine.setTimeLimits(minTimeLimit, maxTimeLimit);
    // After "go ponder infinite" no limit exists, so the search turns into an infinite one and its
    // answer stays held until stop.
    infinite = maxTimeLimit < 0 && maxDepth < 0 && maxNodes < 0;
    ponder = false;
    if (!infinite)
        engine.release();
}

void EngineControl::stopSearch() {
    ponder = false;
    infinite = false;
    engine.stop();
}

bool EngineControl::isSearching() {
    return engine.isRunning();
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
    // -1 means no limit. Everything is reset first, since the rules below set only some of the
    // fields and values from the previous go would otherwise survive.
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
        // Mate in n moves takes n moves of the mover and n - 1 replies, so mate 3 gives a depth of
        // 5 plies. The 64-bit product keeps a huge n from overflowing before it is clamped.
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

// Adds time limits to a search already bounded otherwise. A movetime goes before the clock, and a
// clock of 0 counts as not given, so a plain "go depth 10" gets no time limit.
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
    const bool white = pos.whiteMove;
    const chess::ThinkingTime t = chess::clockThinkingTime(
        white ? sPar.wTime : sPar.bTime, white ? sPar.wInc : sPar.bInc, sPar.movesToGo, ponderMode, moveOverheadMs);
    minTimeLimit = t.minMs;
    maxTimeLimit = t.maxMs;
}

void EngineControl::startThread(int minTL, int maxTL, int maxD, int maxN) {
    prepareBook();
    chess::Engine::Job job;
    job.pos = pos;
    job.posHashList = posHashList;
    job.rootMoves = chess::legalMoves(pos);
    // An empty list means no restriction. Otherwise the legal moves are filtered by it, so an
    // illegal searchmoves entry never reaches the search.
    if (!searchMoves.empty()) {
        MoveList& root = job.rootMoves;
        root.erase(
            std::remove_if(root.begin(), root.end(), [&](const Move& m) { return !containsMove(searchMoves, m); }),
            root.end());
    }
    // Only movetime limits carry the arrival time of the go.
    job.limits = {minTL, maxTL, maxD, maxN, moveTimeLimits ? goReceivedMillis : chess::SearchLimits::NONE};
    if (job.rootMoves.size() < 2 && !infinite)
        job.limits.minTimeMs = job.limits.maxTimeMs = 0;  // a forced move is answered at once
    // With no move to play (mate, stalemate, searchmoves leaving nothing) there is nothing to
    // search, but the answer "0000" waits for stop or ponderhit like any other.
    job.hold = ponder || infinite;
    job.answer = bookMove(job.rootMoves);
    engine.start(std::move(job), listener.callbacks(), [this](const chess::Engine::Result& r) { printBestMove(r); });
}

// Analysis mode turns the book off even when OwnBook is on. An empty result leaves the choice to
// the search.
std::optional<Move> EngineControl::bookMove(const MoveList& rootMoves) {
    if (rootMoves.empty() || !ownBook || analyseMode || !book)
        return std::nullopt;
    const std::optional<Move> m = book->getBookMove(pos);
    if (m && !containsMove(rootMoves, *m))
        return std::nullopt;  // searchmoves rule out the book's choice
    return m;
}

void EngineControl::prepareForSearch() {
    // During a search nothing is built here; startThread calls prepareBook as well, so the book is
    // only put off.
    if (!isSearching())
        prepareBook();
}

void EngineControl::prepareBook() {
    if (!ownBook || book)
        return;
    try {
        // A failed build leaves the pointer null, so the next call tries again.
        book = std::make_unique<chess::Book>(false);
    } catch (const chess::Book::BookError&) {
        // The book cannot be built: the engine searches instead, as without one.
    }
}

void EngineControl::printBestMove(const chess::Engine::Result& r) {
    // "0000" is UCI's null move, sent when there is no best move, because a GUI waits for a
    // bestmove line after each go.
    std::string line = "bestmove " + (r.best ? moveToString(*r.best) : std::string("0000"));
    if (r.ponder)
        line += " ponder " + moveToString(*r.ponder);
    LineOutput::println(os, line);
}

std::optional<Move> EngineControl::getPonderMove(Position p, const Move& m) {
    return engine.ponderMove(p, m);
}

std::string EngineControl::moveToString(const Move& m) {
    // SearchListener uses this too, so info and bestmove lines spell moves alike.
    return chess::UciMove::toString(m);
}

}  // namespace uci
