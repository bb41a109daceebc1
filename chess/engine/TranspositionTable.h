#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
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

/**
 * Search results by position key: two candidate slots per key, all memory allocated up front.
 *
 * Several search threads may probe and insert at once, without a lock. A slot is two words,
 * each read and written whole (relaxed atomics, plain moves on x86): the key xor the data, and
 * the data. A slot whose words come from two different writes gives back neither key, so a
 * probe takes it for a miss; what a slot passes on is always one write's. Resizing, clearing
 * and the generation are for a table no search is using.
 */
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
        int getScore(int ply) const {
            int sc = score;
            if (sc > MATE_LIMIT)
                sc -= ply;
            else if (sc < -MATE_LIMIT)
                sc += ply;
            return sc;
        }
        /** Stores a root-relative score; mate distances are kept relative to this position. */
        void setScore(int sc, int ply) {
            if (sc > MATE_LIMIT)
                sc += ply;
            else if (sc < -MATE_LIMIT)
                sc -= ply;
            score = std::int16_t(sc);
        }
        Move getMove() const {
            // Arithmetic shift then mask: a Black promotion makes the packed value negative.
            const int v = move;
            return Move(v & 63, (v >> 6) & 63, (v >> 12) & 15, 0);
        }
        void setMove(const Move& m) { move = std::int16_t(m.from + 64 * m.to + 4096 * m.promoteTo); }
        bool betterThan(const TTEntry& other, int currGen) const;

    private:
        // Scores beyond this are mate scores, whose distance is re-based between root and node.
        // Any limit between the largest evaluation and the smallest mate score sorts scores
        // alike. The search's threshold sits midway, as it also judges window bounds; the
        // table's sits within 1000 plies of a mate, as it changes the values it sorts and must
        // touch only mate distances.
        static constexpr int MATE_LIMIT = 31000;
    };

    /** A slot as stored: the key xor the data (everything after the key), then the data. */
    struct Words {
        std::uint64_t check;
        std::uint64_t data;
    };
    static constexpr Words toWords(const TTEntry& e) {
        const auto w = std::bit_cast<std::array<std::uint64_t, 2>>(e);
        return {w[0] ^ w[1], w[1]};
    }
    static constexpr TTEntry fromWords(const Words& w) {
        return std::bit_cast<TTEntry>(std::array<std::uint64_t, 2>{w.check ^ w.data, w.data});
    }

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
     * A copy of the entry for key, or an empty entry. A copy, not a reference: a slot may be
     * rewritten while its reader still looks at it.
     */
    [[gnu::always_inline]] TTEntry probe(std::int64_t key) const {
        assert(std::size_t(h0(key)) < table.size() && std::size_t(h1(key)) < table.size());
        // Both slots are read before either is compared, so that two cache misses overlap.
        const Words w0 = load(table[h0(key)]);
        const Words w1 = load(table[h1(key)]);
        // Selected without a branch: which slot holds the key is hard to predict.
        const std::uint64_t k = std::uint64_t(key);
        std::uint64_t data = (w1.check ^ w1.data) == k ? w1.data : emptyWords.data;
        data = (w0.check ^ w0.data) == k ? w0.data : data;
        return fromWords({k ^ data, data});
    }
    /** Starts loading both slots of key into the cache; the search calls it right after a move. */
    void prefetch(std::int64_t key) const {
        __builtin_prefetch(&table[h0(key)]);
        __builtin_prefetch(&table[h1(key)]);
    }
    /** Stores sm (its score sm.score, root-relative) as the result of a search to depth at ply. */
    [[gnu::always_inline]] void insert(std::int64_t key, const Move& sm, int type, int ply, int depth) {
        // Built here, where the caller's constants fold into it; placed out of line.
        TTEntry n;
        n.key = key;
        n.setMove(sm);
        n.setScore(sm.score, ply);
        n.depth = std::int8_t(depth);
        n.generation = generation;
        n.type = std::uint8_t(type);
        n.hashSlot = 0;
        place(std::uint64_t(key), toWords(n).data);
    }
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
    /** A slot by index, as a probe that found it would return it. */
    TTEntry slot(int index) const { return fromWords(load(table[index])); }
    /** A slot's words, and a slot written as given (a torn one, say). */
    Words words(int index) const { return load(table[index]); }
    void setWords(int index, const Words& w) { store(table[index], w); }
    /** Where the slots begin. */
    const void* storage() const { return table.data(); }

private:
    /** The words of an empty slot. */
    static const Words emptyWords;
    /** One slot; a new one is empty. */
    struct Slot {
        std::uint64_t check = emptyWords.check;
        std::uint64_t data = emptyWords.data;
    };

    // Each word read or written whole, in no particular order with the other.
    static Words load(const Slot& s) {
        constexpr auto relaxed = std::memory_order_relaxed;
        return {std::atomic_ref(const_cast<std::uint64_t&>(s.check)).load(relaxed),
                std::atomic_ref(const_cast<std::uint64_t&>(s.data)).load(relaxed)};
    }
    static void store(Slot& s, const Words& w) {
        constexpr auto relaxed = std::memory_order_relaxed;
        std::atomic_ref(s.check).store(w.check, relaxed);
        std::atomic_ref(s.data).store(w.data, relaxed);
    }
    /** The data bit that tells an entry in its h1 slot from one in its h0 slot. */
    static constexpr std::uint64_t hashSlotBit() {
        TTEntry e;
        e.type = 0;
        e.hashSlot = 1;
        return toWords(e).data;
    }
    /** TTEntry::betterThan of two slots' data words. */
    static bool betterThan(std::uint64_t a, std::uint64_t b, int currGen);
    /** Stores the data (its hashSlot 0) for key: into the slot holding key, else over the less valuable. */
    void place(std::uint64_t key, std::uint64_t data);

    std::vector<Slot, TableAllocator<Slot>> table;
    int mask;
    std::int8_t generation = 0;
};

inline constexpr TranspositionTable::Words TranspositionTable::emptyWords = toWords(TTEntry{});

static_assert(sizeof(TranspositionTable::TTEntry) == 16 && std::is_trivially_copyable_v<TranspositionTable::TTEntry>,
              "an entry is two words, its key first");
static_assert(std::endian::native == std::endian::little && offsetof(TranspositionTable::TTEntry, depth) == 12 &&
                  offsetof(TranspositionTable::TTEntry, generation) == 13 &&
                  offsetof(TranspositionTable::TTEntry, type) == 14,
              "the data word holds depth, generation and type in bytes 4, 5 and 6");
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free, "a word is read and written whole");

}  // namespace chess
