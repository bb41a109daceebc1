/*
 * Runs extra searches of one root position, each on its own thread, over one shared table. The
 * constructor starts them and a single flag ends them. Joining raises that flag before it waits,
 * because these searches have no limits of their own.
 */
#include "chess/engine/SearchHelpers.h"

#include "chess/engine/Search.h"

namespace chess {

/** One helper: what its search borrows lives here, beside it. */
struct SearchHelpers::Helper {
    Helper(int number, const Position& pos, const std::vector<std::int64_t>& keys, const MoveList& moves,
           TranspositionTable& tt, const std::atomic<bool>& stop)
        : keys(keys), moves(moves), search(pos, this->keys, tt, SearchLimits::none(), &stop) {
        search.setHelperNumber(number);
    }

    // Declared ahead of search, which is given this copy: members are built in declaration order.
    std::vector<std::int64_t> keys;
    MoveList moves;
    Search search;
    std::thread thread;
};

SearchHelpers::SearchHelpers(int count, const Position& pos, const std::vector<std::int64_t>& posHashList,
                             const MoveList& rootMoves, TranspositionTable& tt) {
    try {
        for (int n = 1; n <= count; n++) {
            helpers.push_back(std::make_unique<Helper>(n, pos, posHashList, rootMoves, tt, stopFlag));
            Helper& h = *helpers.back();
            // The thread refers to the Helper itself, whose address stays the same when the vector
            // of pointers grows.
            h.thread = std::thread([&h] { h.search.iterativeDeepening(h.moves, false); });
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, and destroying a joinable thread
        // would terminate the program.
        join();  // no thread outlives its helper
        throw;
    }
}

SearchHelpers::~SearchHelpers() {
    join();
}

void SearchHelpers::stop() {
    stopFlag = true;
}

void SearchHelpers::join() {
    stop();
    for (const std::unique_ptr<Helper>& h : helpers)
        if (h->thread.joinable())
            h->thread.join();
}

std::int64_t SearchHelpers::nodes() const {
    std::int64_t n = 0;
    for (const std::unique_ptr<Helper>& h : helpers)
        n += h->search.publishedNodes();
    return n;
}

}  // namespace chess
