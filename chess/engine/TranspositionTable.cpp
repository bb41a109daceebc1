#include "chess/engine/TranspositionTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"

namespace chess {

namespace {

bool contains(const std::vector<std::int64_t>& keys, std::int64_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool TranspositionTable::TTEntry::betterThan(const TTEntry& other, int currGen) const {
    return TranspositionTable::betterThan(toWords(*this).data, toWords(other).data, currGen);
}

bool TranspositionTable::betterThan(std::uint64_t a, std::uint64_t b, int currGen) {
    // The fields as the data word holds them: depth, generation and type in bytes 4, 5 and 6.
    const auto depth = [](std::uint64_t d) { return std::int8_t(d >> 32); };
    const auto current = [currGen](std::uint64_t d) { return std::int8_t(d >> 40) == currGen; };
    const auto exact = [](std::uint64_t d) { return std::uint8_t(d >> 48) == T_EXACT; };
    if (current(a) != current(b))
        return current(a);
    if (depth(a) != depth(b))
        return depth(a) > depth(b);
    return exact(a) && !exact(b);
}

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

}  // namespace

void* tableMemory(std::size_t bytes) {
    if (bytes < hugePage)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* p = std::aligned_alloc(hugePage, rounded);
    if (p == nullptr)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);  // only advice: without huge pages the table works as well
#endif
    return p;
}

void freeTableMemory(void* p, std::size_t bytes) {
    if (bytes < hugePage)
        ::operator delete(p);
    else
        std::free(p);
}

TranspositionTable::TranspositionTable(int log2Size) {
    resize(log2Size);
}

void TranspositionTable::resize(int log2Size) {
    const std::size_t entries = std::size_t(1) << std::clamp(log2Size, 0, 30);
    if (entries == table.size()) {
        reset();
        return;
    }
    // Reserving only maps the memory; it is touched after the old table is gone, so the
    // resident peak is the larger table, not both. A failed reservation leaves the old one.
    decltype(table) fresh;
    fresh.reserve(entries);
    decltype(table)().swap(table);
    fresh.resize(entries);
    table = std::move(fresh);
    mask = int(entries - 1);
    generation = 0;
}

void TranspositionTable::reset() {
    // Copied as bytes from one empty slot, a slot takes one store.
    const Slot empty;
    for (Slot& s : table)
        std::memcpy(&s, &empty, sizeof s);
    generation = 0;
}

int TranspositionTable::log2SizeForMB(int megabytes) {
    const std::int64_t entryBytes = 24;
    const std::int64_t n = megabytes <= 0 ? 1024 : std::int64_t(megabytes) * 1048576 / entryBytes;
    int k = 0;
    while ((std::int64_t(1) << (k + 1)) <= n)
        k++;
    return k;
}

void TranspositionTable::place(std::uint64_t key, std::uint64_t data) {
    // Step 1. Find the slot already holding this key, if any
    const int i0 = h0(std::int64_t(key));
    assert(std::size_t(i0) < table.size() && std::size_t(h1(std::int64_t(key))) < table.size());
    int index = i0;
    std::uint64_t which = 0;
    const Words w0 = load(table[i0]);
    if ((w0.check ^ w0.data) != key) {
        const int i1 = h1(std::int64_t(key));
        const Words w1 = load(table[i1]);
        index = i1;
        which = hashSlotBit();
        if ((w1.check ^ w1.data) != key) {
            // Step 2. Pick the less valuable candidate as victim
            const bool first = betterThan(w1.data, w0.data, generation);
            if (first) {
                index = i0;
                which = 0;
            }
            // Step 3. Let a valuable victim move once to its own other slot
            const Words victim = first ? w0 : w1;
            const std::uint64_t vKey = victim.check ^ victim.data;
            const int alt = (victim.data & hashSlotBit()) == 0 ? h1(std::int64_t(vKey)) : h0(std::int64_t(vKey));
            if (betterThan(victim.data, load(table[alt]).data, generation)) {
                // Its hashSlot flips between 0 and 1; the key stays.
                store(table[alt], {victim.check ^ hashSlotBit(), victim.data ^ hashSlotBit()});
            }
        }
    }
    // Step 4. Write the new result in the slot found
    data |= which;
    store(table[index], {key ^ data, data});
}

void TranspositionTable::nextGeneration() {
    // Wraps from 127 to -128; generations are only compared for equality.
    generation = std::int8_t(std::uint8_t(generation) + 1);
}

void TranspositionTable::clear() {
    for (int i = 0; i < int(table.size()); i++) {
        TTEntry e = slot(i);
        e.type = T_EMPTY;
        store(table[i], toWords(e));
    }
}

int TranspositionTable::hashFull() const {
    // Keys spread evenly over the slots, so the first ones stand for all.
    const std::size_t n = std::min<std::size_t>(table.size(), 1000);
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; i++) {
        const TTEntry e = slot(int(i));
        used += e.type != T_EMPTY && e.generation == generation;
    }
    return int(used * 1000 / n);
}

namespace {

/** One move of a line read from the table, with the bound type of the entry it came from. */
struct PVStep {
    Move move;
    int type;
};

/** The stored move of pos when it is legal there. */
std::optional<PVStep> tableMove(const TranspositionTable& tt, const Position& pos) {
    const TranspositionTable::TTEntry e = tt.probe(pos.historyHash());
    if (e.type == TranspositionTable::T_EMPTY)
        return std::nullopt;
    const Move m = e.getMove();
    if (!isLegal(pos, m))
        return std::nullopt;
    return PVStep{m, e.type};
}

/**
 * Walks the line the table holds from pos, starting with next when it is given (played whether
 * or not the table knows it), calling visit(position, move, bound) before each move is played.
 * The line ends at an empty slot, at a stored move that is not legal (a key collision, or an
 * entry without a move), or right after a move into a position met before on the line: a
 * stored cycle would never end.
 */
template <typename Visit>
void walkPV(const TranspositionTable& tt, Position pos, std::optional<PVStep> next, Visit visit) {
    std::vector<std::int64_t> reached;
    if (!next)
        next = tableMove(tt, pos);
    while (next) {
        const Move m = next->move;
        visit(pos, m, next->type);
        UndoInfo ui;
        pos.makeMove(m, ui);
        if (contains(reached, pos.zobristHash()))
            return;
        reached.push_back(pos.zobristHash());
        next = tableMove(tt, pos);
    }
}

}  // namespace

std::string TranspositionTable::extractPV(const Position& pos) const {
    std::string ret;
    walkPV(*this, pos, std::nullopt, [&ret](Position& p, const Move& m, int type) {
        if (!ret.empty())
            ret += ' ';
        ret += type == T_LE ? "<" : type == T_GE ? ">" : "";
        ret += TextIO::moveToString(p, m, false);
    });
    return ret;
}

MoveList TranspositionTable::extractPVMoves(const Position& rootPos, const Move& m) const {
    MoveList ret;
    walkPV(*this, rootPos, PVStep{m, T_EXACT}, [&ret](const Position&, const Move& mv, int) { ret.push_back(mv); });
    return ret;
}

}  // namespace chess
