#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/engine/Book.h"
#include "chess/engine/Engine.h"
#include "chess/engine/TranspositionTable.h"
#include "uci/SearchListener.h"
#include "uci/SearchParams.h"

namespace uci {

/**
 * The engine-mode side of searching: options, the time allocation, and the translation of
 * go, ponderhit and stop into the engine's jobs; the engine's search thread ends each job by
 * printing the "bestmove" line.
 */
class EngineControl {
public:
    static constexpr int MAX_HASH_MB = 2048;
    static constexpr int MAX_MULTI_PV = 256;
    static constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
    static constexpr const char* homePage = "https://zelphyr.example.org";
    /** A movetime search stops this much early, so its bestmove line is out within the movetime. */
    static constexpr int MOVE_TIME_MARGIN_MS = 10;

    explicit EngineControl(std::ostream& os);
    ~EngineControl();
    EngineControl(const EngineControl&) = delete;
    EngineControl& operator=(const EngineControl&) = delete;

    // Options
    static void printOptions(std::ostream& os);
    /** "Zelphyr 1.04 by ...": the first line of a session and the start of UCI_EngineAbout. */
    static std::string nameAndAuthor();
    /** The protocol's isready: what an engine must have ready before its first search is built here. */
    void prepareForSearch();
    /** name and value arrive lower-cased; a "hash" value that is no number throws NumberFormatError. */
    void setOption(const std::string& name, const std::string& value);
    void newGame();
    /** Empties the table; a running search is ended first, as for a new Hash size. */
    void clearHash();
    void setupTT();

    // Searching; every start first stops a search that still runs (the engine does)
    void startSearch(const chess::Position& pos, const chess::MoveList& moves, const SearchParams& sPar);
    void startPonder(const chess::Position& pos, const chess::MoveList& moves, const SearchParams& sPar);
    void ponderHit();
    /** Returns when no search thread runs any more; its "bestmove" is out by then. */
    void stopSearch();

    // The steps of a search start
    void setupPosition(chess::Position pos, const chess::MoveList& moves);
    void computeTimeLimit(const SearchParams& sPar);
    void startThread(int minTimeLimit, int maxTimeLimit, int maxDepth, int maxNodes);
    std::optional<chess::Move> getPonderMove(chess::Position pos, const chess::Move& m);

    static std::string moveToString(const chess::Move& m);

    // Read access for the protocol and for tests (command thread only)
    int getMinTimeLimit() const { return minTimeLimit; }
    int getMaxTimeLimit() const { return maxTimeLimit; }
    int getMaxDepth() const { return maxDepth; }
    int getMaxNodes() const { return maxNodes; }
    int getHashSizeMB() const { return hashSizeMB; }
    int getMoveOverheadMs() const { return moveOverheadMs; }
    bool getOwnBook() const { return ownBook; }
    bool hasBook() const { return book != nullptr; }
    bool getPonderMode() const { return ponderMode; }
    bool getAnalyseMode() const { return analyseMode; }
    bool isInfinite() const { return infinite; }
    bool isPonder() const { return ponder; }
    bool isSearching();
    const chess::Engine::Settings& getEngineSettings() const { return engine.settings(); }
    const chess::Position& getPos() const { return pos; }
    const std::vector<std::int64_t>& getPosHashList() const { return posHashList; }
    const chess::TranspositionTable& getTT() const { return engine.table(); }

private:
    void boundByTime(const SearchParams& sPar);
    void setMoveTimeLimits(int moveTime);
    void setClockLimits(const SearchParams& sPar);
    /** Builds the shared opening book when OwnBook is on, so no search waits for it. */
    void prepareBook();
    /** The book's move for pos when the book is to be used and the root moves allow it. */
    std::optional<chess::Move> bookMove(const chess::MoveList& rootMoves);
    /** The last line of every search, on the search thread. */
    void printBestMove(const chess::Engine::Result& result);
    /** false when the table could not be allocated; the old one then stays. */
    bool setupTTChecked();
    static bool isTrue(const std::string& value);
    /** MultiPV and the strength options, which the engine keeps; a value that is no number is ignored. */
    void setEngineSetting(const std::string& name, const std::string& value);

    std::ostream& os;
    SearchListener listener;
    chess::Engine engine;
    chess::Position pos;
    std::vector<std::int64_t> posHashList;
    chess::MoveList searchMoves;
    std::unique_ptr<chess::Book> book;

    int minTimeLimit = 0;
    int maxTimeLimit = 0;
    int maxDepth = 0;
    int maxNodes = 0;
    int hashSizeMB = 16;
    /** Taken off every time limit that comes from the clock: lag between the engine and the clock. */
    int moveOverheadMs = 0;
    bool moveTimeLimits = false;         // the time limits came from a movetime
    std::int64_t goReceivedMillis = -1;  // when the last go arrived (steady ms)
    // What holds the running search's answer; the engine keeps the hold itself.
    bool ponder = false;
    bool infinite = false;
    bool ownBook = false;
    bool analyseMode = false;
    bool ponderMode = true;
};

}  // namespace uci
