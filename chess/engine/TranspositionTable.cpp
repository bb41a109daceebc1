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

// Scores beyond this are mate scores, whose distance is re-based between root and node. Any
// limit between the largest evaluation and the smallest mate score sorts scores alike. The
// search's threshold sits midway, as it also judges window bounds; the table's sits within
// 1000 plies of a mate, as it changes the values it sorts and must touch only mate distances.
constexpr int MATE_LIMIT = 31000;

bool contains(const std::vector<std::int64_t>& keys, std::int64_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

int TranspositionTable::TTEntry::getScore(int ply) const {
    int sc = score;
    if (sc > MATE_LIMIT)
        sc -= ply;
    else if (sc < -MATE_LIMIT)
        sc += ply;
    return sc;
}

void TranspositionTable::TTEntry::setScore(int sc, int ply) {
    if (sc > MATE_LIMIT)
        sc += ply;
    else if (sc < -MATE_LIMIT)
        sc -= ply;
    score = std::int16_t(sc);
}

Move TranspositionTable::TTEntry::getMove() const {
    // Arithmetic shift then mask: a Black promotion makes the packed value negative.
    const int v = move;
    return Move(v & 63, (v >> 6) & 63, (v >> 12) & 15, 0);
}

void TranspositionTable::TTEntry::setMove(const Move& m) {
    move = std::int16_t(m.from + 64 * m.to + 4096 * m.promoteTo);
}

bool TranspositionTable::TTEntry::betterThan(const TTEntry& other, int currGen) const {
    const bool thisCurrent = generation == currGen;
    const bool otherCurrent = other.generation == currGen;
    if (thisCurrent != otherCurrent)
        return thisCurrent;
    if (depth != other.depth)
        return depth > other.depth;
    return type == T_EXACT && other.type != T_EXACT;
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
    // Copied as bytes from one empty entry, a slot takes one store; assigning the entry
    // writes it field by field, eight stores a slot.
    const TTEntry empty;
    for (TTEntry& e : table)
        std::memcpy(&e, &empty, sizeof e);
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

void TranspositionTable::insert(std::int64_t key, const Move& sm, int type, int ply, int depth) {
    // Through a local pointer: the byte-sized field writes would otherwise force reloads of it.
    TTEntry* const t = table.data();
    // Step 1. Find the slot already holding this key, if any
    const int i0 = h0(key);
    assert(std::size_t(i0) < table.size() && std::size_t(h1(key)) < table.size());
    TTEntry* e = &t[i0];
    int slot = 0;
    if (e->key != key) {
        const int i1 = h1(key);
        e = &t[i1];
        slot = 1;
        if (e->key != key) {
            // Step 2. Pick the less valuable candidate as victim
            if (t[i1].betterThan(t[i0], generation)) {
                e = &t[i0];
                slot = 0;
            }
            // Step 3. Let a valuable victim move once to its own other slot
            const int alt = e->hashSlot == 0 ? h1(e->key) : h0(e->key);
            TTEntry& altEntry = t[alt];
            if (e->betterThan(altEntry, generation)) {
                altEntry = *e;
                altEntry.hashSlot = std::uint8_t(1 - e->hashSlot);
            }
        }
    }
    // Step 4. Write the new result, built aside and stored whole
    TTEntry n;
    n.key = key;
    n.setMove(sm);
    n.setScore(sm.score, ply);
    n.depth = std::int8_t(depth);
    n.generation = generation;
    n.type = std::uint8_t(type);
    n.hashSlot = std::uint8_t(slot);
    *e = n;
}

void TranspositionTable::nextGeneration() {
    // Wraps from 127 to -128; generations are only compared for equality.
    generation = std::int8_t(std::uint8_t(generation) + 1);
}

void TranspositionTable::clear() {
    for (TTEntry& e : table)
        e.type = T_EMPTY;
}

int TranspositionTable::hashFull() const {
    // Keys spread evenly over the slots, so the first ones stand for all.
    const std::size_t n = std::min<std::size_t>(table.size(), 1000);
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; i++)
        used += table[i].type != T_EMPTY && table[i].generation == generation;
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
