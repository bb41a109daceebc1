#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/engine/Book.h"
#include "chess/engine/Engine.h"
#include "chess/engine/EngineName.h"
#include "chess/engine/SearchCallbacks.h"
#include "chess/engine/TranspositionTable.h"
#include "chess/game/DrawClaim.h"
#include "chess/game/Player.h"

namespace chess {

/** The engine as a text-mode player: book moves first, otherwise a timed search. */
class ComputerPlayer : public Player {
public:
    static constexpr const char* engineName = chess::engineName;

    /**
     * Builds the book, with its summary line when verboseBook; throws Book::BookError when the
     * book is broken. out receives the book moves and the search printout.
     */
    explicit ComputerPlayer(std::ostream& out = std::cout, bool verboseBook = true);

    void useBook(bool bookOn) override { bookEnabled = bookOn; }
    /** Also reaches a search in progress. */
    void timeLimit(int minTimeLimit, int maxTimeLimit) override;
    bool isHumanPlayer() const override { return false; }
    /** What the computer does on its turn. */
    struct Decision {
        /** The move to play, also with a claim; none without a legal move or with a claim for the position as it is. */
        std::optional<Move> move;
        /** A draw claimed, for the position after move when there is one. */
        std::optional<DrawRule> claim;
    };
    /**
     * A book move, else a searched move, with a draw claim when the search sees no advantage
     * and one holds. The search runs on the calling thread.
     */
    Decision decide(const Position& pos, const std::vector<Position>& history);
    using DecisionDone = std::function<void(const Decision& decision)>;
    /**
     * decide() with the search on the engine's thread, which calls done with the decision; the
     * book's line is printed before this returns. stopSearch() ends it with the best move so far.
     */
    void startDecision(const Position& pos, const std::vector<Position>& history, DecisionDone done);
    /** decide's answer as a command: the move in SAN, "draw 50" or "draw rep" with or without it, or "swap". */
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override;
    void clearTT() override { engine.table().clear(); }

    /** The best move of pos searched for maxTimeMillis without history, book or output; empty without legal moves. */
    Move searchPosition(const Position& pos, int maxTimeMillis);
    /**
     * From another thread: the search in progress ends at once and its decision takes the best
     * move so far. It reaches a started decision however soon it comes; a decide() or getCommand
     * not yet begun is not reached.
     */
    void stopSearch();
    /** The table kept across moves. */
    const TranspositionTable& table() const { return engine.table(); }
    /** The engine's threads, lines and strength level. */
    const Engine::Settings& engineSettings() const { return engine.settings(); }
    /** The engine's lines and strength level, for the searches started from now on. */
    void setEngineSettings(const Engine::Settings& settings) { engine.setSettings(settings); }

    int minTimeMillis = 10000;
    int maxTimeMillis = 10000;
    int maxDepth = 100;
    int maxNodes = -1;
    Book book;
    bool verbose = true;
    bool bookEnabled = true;
    /** The reports of every search getCommand runs; called on the searching thread. */
    SearchCallbacks callbacks;

private:
    /** A search of pos with the legal moves, the table's generation advanced. */
    Engine::Job newJob(const Position& pos);
    /** The job of a turn at pos: the book's move as its answer, or the search with the player's limits. */
    Engine::Job turnJob(const Position& pos, const std::vector<Position>& history);
    /** What a turn's result comes to: its move, or a draw claim when the search sees no advantage. */
    static Decision decision(Position pos, std::vector<std::int64_t> posHashList, const Engine::Result& result,
                             bool fromBook);
    /** How many of a search's lines to print after its printout: with several asked for, all of them, else none. */
    std::size_t shownLines(const Engine::Job& job) const;
    /** The first count lines of result, one output line each: its score from White's side and its moves. */
    void printLines(const Position& pos, const Engine::Result& result, std::size_t count);

    std::ostream& out;
    Engine engine{19};
};

}  // namespace chess
