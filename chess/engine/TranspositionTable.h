#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace chess {

/** Memory for TableAllocator; throws std::bad_alloc when there is none. */
void* tableMemory(std::size_t bytes);
void freeTableMemory(void* p, std::size_t bytes);

/**
 * Memory for the table's slots. A large table is placed on 2 MB boundaries and, on Linux,
 * offered huge pages: its probes land anywhere in it, and with small pages nearly every one
 * would also miss the address translation cache.
 */
template <typename T>
class TableAllocator {
public:
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(tableMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { freeTableMemory(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const TableAllocator<U>&) const {
        return true;
    }
};

/** Search results by position key: two candidate slots per key, all memory allocated up front. */
class TranspositionTable {
public:
    static constexpr int T_EXACT = 0;
    static constexpr int T_GE = 1;
    static constexpr int T_LE = 2;
    static constexpr int T_EMPTY = 3;

    class TTEntry {
    public:
        std::int64_t key = 0;
        std::int16_t move = 0;
        std::int16_t score = 0;
        std::int8_t depth = 0;
        std::int8_t generation = 0;
        std::uint8_t type = T_EMPTY;
        std::uint8_t hashSlot = 0;

        /** The stored score seen from search ply `ply` (mate distances back to root-relative). */
        int getScore(int ply) const;
        /** Stores a root-relative score; mate distances are kept relative to this position. */
        void setScore(int score, int ply);
        Move getMove() const;
        void setMove(const Move& m);
        bool betterThan(const TTEntry& other, int currGen) const;
    };

    /** 2^log2Size entries; log2Size is kept within 0..30 so slot indices fit an int. Throws as resize. */
    explicit TranspositionTable(int log2Size);

    /**
     * Makes this a new table of 2^log2Size entries (kept within 0..30): of the same size it is
     * emptied in place, otherwise reallocated with the resident peak of the larger table alone.
     * Throws std::bad_alloc or std::length_error when the memory cannot be had; the table is
     * then unchanged.
     */
    void resize(int log2Size);
    /** Every entry and the generation as in a new table (clear empties the entries only). */
    void reset();

    /** log2 of the entry count for a Hash size in megabytes. */
    static int log2SizeForMB(int megabytes);

    int h0(std::int64_t key) const { return int(std::uint32_t(std::uint64_t(key))) & mask; }
    int h1(std::int64_t key) const { return int(std::uint32_t(std::uint64_t(key) >> 32)) & mask; }
    /**
     * A copy of the entry for key, or of an empty slot. A copy, not a reference: a slot may be
     * rewritten while its reader still looks at it.
     */
    TTEntry probe(std::int64_t key) const {
        assert(std::size_t(h0(key)) < table.size() && std::size_t(h1(key)) < table.size());
        // Both keys are read before either is compared, so that two cache misses overlap.
        const TTEntry& e0 = table[h0(key)];
        const TTEntry& e1 = table[h1(key)];
        // Selected without a branch: which slot holds the key is hard to predict.
        const TTEntry* e = e1.key == key ? &e1 : &emptySlot;
        e = e0.key == key ? &e0 : e;
        return *e;
    }
    /** Starts loading both slots of key into the cache; the search calls it right after a move. */
    void prefetch(std::int64_t key) const {
        __builtin_prefetch(&table[h0(key)]);
        __builtin_prefetch(&table[h1(key)]);
    }
    void insert(std::int64_t key, const Move& sm, int type, int ply, int depth);
    void nextGeneration();
    void clear();
    /**
     * Per mille of the first 1000 slots (all, in a smaller table) that hold an entry of the
     * current generation: in engine mode, which never advances it, what the table was filled
     * with since it was last emptied.
     */
    int hashFull() const;

    std::string extractPV(const Position& pos) const;
    MoveList extractPVMoves(const Position& rootPos, const Move& m) const;

    // Only the tests call these: they look at the table from outside.
    std::size_t size() const { return table.size(); }
    int getGeneration() const { return generation; }
    /** Read access to a slot by index. */
    const TTEntry& slot(int index) const { return table[index]; }

private:
    std::vector<TTEntry, TableAllocator<TTEntry>> table;
    int mask;
    TTEntry emptySlot;
    std::int8_t generation = 0;
};

static_assert(sizeof(TranspositionTable::TTEntry) == 16, "entries are meant to stay compact");

}  // namespace chess
