#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/engine/TranspositionTable.h"

namespace chess {

/**
 * The helper threads of a parallel search. Each runs its own search of the root (its own
 * position, keys, killers and history) on the shared table, skipping some depths as its
 * number says, until it is stopped; what it finds reaches the main search through the table.
 */
class SearchHelpers {
public:
    /** Starts count helpers on copies of the root: its position, earlier keys and root moves. */
    SearchHelpers(int count, const Position& pos, const std::vector<std::int64_t>& posHashList,
                  const MoveList& rootMoves, TranspositionTable& tt);
    /** Stops them and waits until their threads have ended. */
    ~SearchHelpers();
    SearchHelpers(const SearchHelpers&) = delete;
    SearchHelpers& operator=(const SearchHelpers&) = delete;

    /** Tells them to end their searches, at their next look at the flag; returns at once. */
    void stop();
    /** Their nodes: as last published while they run, all of them once their threads have ended. */
    std::int64_t nodes() const;

private:
    struct Helper;

    void join();

    std::atomic<bool> stopFlag{false};
    std::vector<std::unique_ptr<Helper>> helpers;
};

}  // namespace chess
