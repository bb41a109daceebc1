#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/TextIO.h"
#include "chess/engine/TranspositionTable.h"
#include "tests/support/TestSupport.h"

using namespace chess;
using support::mv;
using TT = TranspositionTable;

namespace {

std::int64_t makeKey(std::uint32_t high, std::uint32_t low) {
    return std::int64_t((std::uint64_t(high) << 32) | low);
}

Position startPos() {
    return TextIO::readFEN(TextIO::startPosFEN);
}

// Stores each move as the table's answer for the position it is played from.
void storeLine(TT& tt, Position pos, std::initializer_list<std::pair<Move, int>> line) {
    for (const auto& [m, type] : line) {
        tt.insert(pos.historyHash(), m, type, 0, 1);
        UndoInfo ui;
        pos.makeMove(m, ui);
    }
}

}  // namespace

TEST(TranspositionTableTest, ScoreConversionKeepsMateDistanceRelativeToNode) {
    struct Case {
        int score, storePly, held, readPly, read;
    };
    const Case cases[] = {
        {31990, 4, 31994, 6, 31988},    {-31995, 3, -31998, 1, -31997}, {31000, 5, 31000, 9, 31000},
        {-31000, 5, -31000, 9, -31000}, {31001, 2, 31003, 2, 31001},    {123, 7, 123, 3, 123},
    };
    for (const Case& c : cases) {
        TT::TTEntry e;
        e.setScore(c.score, c.storePly);
        EXPECT_EQ(c.held, e.score) << c.score;
        EXPECT_EQ(c.read, e.getScore(c.readPly)) << c.score;
    }
}

TEST(TranspositionTableTest, PromotionMovesSurvivePacking) {
    for (int promo :
         {Piece::EMPTY, Piece::WQUEEN, Piece::WKNIGHT, Piece::BQUEEN, Piece::BROOK, Piece::BBISHOP, Piece::BKNIGHT}) {
        const Move m = mv("g2", "h1", promo, 77);
        TT::TTEntry e;
        e.setMove(m);
        const Move back = e.getMove();
        EXPECT_EQ(m.from, back.from);
        EXPECT_EQ(m.to, back.to);
        EXPECT_EQ(promo, back.promoteTo);
        EXPECT_EQ(0, back.score);
    }
    TT::TTEntry e;
    e.setMove(mv("b2", "b1", Piece::BQUEEN));
    EXPECT_LT(e.move, 0);
}

TEST(TranspositionTableTest, NewAndClearedTablesFindNothing) {
    TT tt(8);
    for (std::int64_t key : {std::int64_t(0), std::int64_t(1), makeKey(0xdeadbeef, 0x12345678), std::int64_t(-1)})
        EXPECT_EQ(TT::T_EMPTY, tt.probe(key).type);

    const std::int64_t key = makeKey(0x11, 0x22);
    tt.nextGeneration();
    tt.insert(key, mv("e2", "e4", Piece::EMPTY, 35), TT::T_EXACT, 2, 6);
    const TT::TTEntry e = tt.probe(key);
    EXPECT_EQ(TT::T_EXACT, e.type);
    EXPECT_EQ(35, e.getScore(2));
    EXPECT_EQ(6, e.depth);
    EXPECT_EQ(1, e.generation);
    EXPECT_TRUE(e.getMove().equals(mv("e2", "e4")));

    tt.clear();
    EXPECT_EQ(TT::T_EMPTY, tt.probe(key).type);
    EXPECT_EQ(1, tt.getGeneration());
}

// Counted on the first 1000 slots, or all of a smaller table; only this generation's entries.
TEST(TranspositionTableTest, HashFullCountsThisGenerationsEntriesInTheSample) {
    // A key with equal halves lands on the one slot its low bits name.
    const auto fill = [](TT& tt, int from, int to) {
        for (int slot = from; slot < to; slot++)
            tt.insert(makeKey(std::uint32_t(slot), std::uint32_t(slot)), mv("e2", "e4"), TT::T_EXACT, 0, 1);
    };
    TT big(12);
    EXPECT_EQ(0, big.hashFull());
    fill(big, 1, 251);
    EXPECT_EQ(250, big.hashFull());
    fill(big, 1000, 4096);  // beyond the sample
    EXPECT_EQ(250, big.hashFull());
    big.nextGeneration();
    EXPECT_EQ(0, big.hashFull());
    fill(big, 1, 11);
    EXPECT_EQ(10, big.hashFull());
    big.clear();
    EXPECT_EQ(0, big.hashFull());

    TT small(8);
    fill(small, 0, 64);
    EXPECT_EQ(250, small.hashFull());
    fill(small, 64, 256);
    EXPECT_EQ(1000, small.hashFull());
}

TEST(TranspositionTableTest, SameKeyIsOverwrittenEvenByShallowerResult) {
    TT tt(8);
    const std::int64_t key = makeKey(0x31, 0x42);
    tt.insert(key, mv("e2", "e4", Piece::EMPTY, 50), TT::T_EXACT, 0, 12);
    tt.insert(key, mv("d2", "d4", Piece::EMPTY, -20), TT::T_LE, 0, 1);
    const TT::TTEntry e = tt.probe(key);
    EXPECT_TRUE(e.getMove().equals(mv("d2", "d4")));
    EXPECT_EQ(-20, e.getScore(0));
    EXPECT_EQ(TT::T_LE, e.type);
    EXPECT_EQ(1, e.depth);
}

TEST(TranspositionTableTest, ReplacementOrderPicksTheLessValuableSlot) {
    // The new key's slots are 1 (h0) and 2 (h1). A and B each map both halves to
    // one slot, so a victim can never move aside.
    const std::int64_t newKey = makeKey(0x12, 0x11);
    const std::int64_t keyA = makeKey(1, 1);  // slot 1
    const std::int64_t keyB = makeKey(2, 2);  // slot 2
    struct Occupant {
        bool old;
        int depth, type;
    };
    struct Case {
        const char* name;
        Occupant a, b;
        bool aSurvives;
    };
    const Case cases[] = {
        {"deeper survives", {false, 5, TT::T_GE}, {false, 3, TT::T_GE}, true},
        {"deeper survives in h1", {false, 3, TT::T_GE}, {false, 5, TT::T_GE}, false},
        {"exact survives", {false, 4, TT::T_EXACT}, {false, 4, TT::T_LE}, true},
        {"exact survives in h1", {false, 4, TT::T_LE}, {false, 4, TT::T_EXACT}, false},
        {"tie replaces h1", {false, 4, TT::T_GE}, {false, 4, TT::T_GE}, true},
        {"older generation goes first", {true, 20, TT::T_EXACT}, {false, 1, TT::T_LE}, false},
        {"older generation in h1 goes first", {false, 1, TT::T_LE}, {true, 20, TT::T_EXACT}, true},
        {"both old: deeper survives", {true, 3, TT::T_GE}, {true, 5, TT::T_GE}, false},
    };
    for (const Case& c : cases) {
        TT tt(4);
        tt.nextGeneration();
        for (bool old : {true, false}) {
            if (c.a.old == old)
                tt.insert(keyA, mv("a2", "a3"), c.a.type, 0, c.a.depth);
            if (c.b.old == old)
                tt.insert(keyB, mv("b2", "b3"), c.b.type, 0, c.b.depth);
            if (old)
                tt.nextGeneration();
        }
        tt.insert(newKey, mv("c2", "c3"), TT::T_EXACT, 0, 2);

        EXPECT_EQ(TT::T_EXACT, tt.probe(newKey).type) << c.name;
        EXPECT_EQ(c.aSurvives, tt.probe(keyA).type != TT::T_EMPTY) << c.name;
        EXPECT_EQ(!c.aSurvives, tt.probe(keyB).type != TT::T_EMPTY) << c.name;
        EXPECT_EQ(c.aSurvives ? 1 : 0, tt.probe(newKey).hashSlot) << c.name;
    }
}

TEST(TranspositionTableTest, VictimMovesOnceToItsOtherSlot) {
    const std::int64_t newKey = makeKey(0x12, 0x11);  // slots 1, 2
    const std::int64_t keyA = makeKey(1, 5);          // slots 5, 1
    const std::int64_t keyB = makeKey(2, 2);          // slot 2 only

    TT tt(4);
    tt.insert(keyA, mv("a2", "a4", Piece::EMPTY, 31990), TT::T_GE, 4, 3);
    tt.insert(keyB, mv("b2", "b4"), TT::T_EXACT, 0, 9);
    ASSERT_EQ(keyA, tt.slot(1).key);  // both empty: the h1 slot is taken
    ASSERT_EQ(1, tt.slot(1).hashSlot);
    tt.insert(newKey, mv("c2", "c4"), TT::T_EXACT, 0, 1);

    EXPECT_EQ(newKey, tt.slot(1).key);
    EXPECT_EQ(keyB, tt.slot(2).key);
    const TT::TTEntry& a = tt.slot(5);
    EXPECT_EQ(keyA, a.key);
    EXPECT_EQ(0, a.hashSlot);
    EXPECT_EQ(TT::T_GE, a.type);
    EXPECT_EQ(3, a.depth);
    EXPECT_EQ(31990, a.getScore(4));
    EXPECT_TRUE(a.getMove().equals(mv("a2", "a4")));
    EXPECT_EQ(0, tt.probe(keyA).hashSlot);  // found in the slot it moved to
    EXPECT_EQ(TT::T_GE, tt.probe(keyA).type);

    // The moved entry, once a victim again, does not push a better one aside.
    const std::int64_t keyC = makeKey(9, 9);        // slot 9 only
    const std::int64_t keyD = makeKey(0x15, 0x25);  // slots 5, 5
    TT tt2(4);
    tt2.insert(keyC, mv("d2", "d4"), TT::T_EXACT, 0, 8);
    tt2.insert(makeKey(9, 5), mv("e2", "e4"), TT::T_EXACT, 0, 2);  // slot 5, other slot 9
    tt2.insert(keyD, mv("f2", "f4"), TT::T_EXACT, 0, 1);
    EXPECT_EQ(keyC, tt2.slot(9).key);
    EXPECT_EQ(TT::T_EMPTY, tt2.probe(makeKey(9, 5)).type);
    EXPECT_EQ(keyD, tt2.slot(5).key);
}

TEST(TranspositionTableTest, KeyWithEqualHalvesUsesOneSlot) {
    TT tt(4);
    const std::int64_t key1 = makeKey(0x33, 0x13);  // slot 3 both ways
    const std::int64_t key2 = makeKey(0x43, 0x23);  // slot 3 both ways
    tt.insert(key1, mv("a2", "a3"), TT::T_EXACT, 0, 10);
    EXPECT_EQ(key1, tt.slot(3).key);
    tt.insert(key2, mv("b2", "b3"), TT::T_LE, 0, 1);
    EXPECT_EQ(TT::T_EMPTY, tt.probe(key1).type);
    EXPECT_EQ(TT::T_LE, tt.probe(key2).type);
    for (int i = 0; i < int(tt.size()); i++) {
        if (i != 3) {
            EXPECT_EQ(TT::T_EMPTY, tt.slot(i).type) << i;
        }
    }
}

TEST(TranspositionTableTest, SizeFromMegabytes) {
    const std::pair<int, int> cases[] = {{-5, 10}, {0, 10}, {1, 15}, {16, 19}, {1024, 25}, {2048, 26}};
    for (const auto& [mb, log2] : cases)
        EXPECT_EQ(log2, TT::log2SizeForMB(mb)) << mb;
    EXPECT_EQ(std::size_t(524288), TT(TT::log2SizeForMB(16)).size());
    EXPECT_EQ(std::size_t(1024), TT(TT::log2SizeForMB(0)).size());
}

TEST(TranspositionTableTest, ExtractPVShowsBoundsAndStopsAtEmptySlot) {
    TT tt(10);
    const Position pos = startPos();
    EXPECT_EQ("", tt.extractPV(pos));
    storeLine(tt, pos, {{mv("e2", "e4"), TT::T_EXACT}, {mv("e7", "e5"), TT::T_LE}, {mv("g1", "f3"), TT::T_GE}});
    EXPECT_EQ("e4 <e5 >Nf3", tt.extractPV(pos));

    const MoveList moves = tt.extractPVMoves(pos, mv("e2", "e4"));
    ASSERT_EQ(3u, moves.size());
    EXPECT_TRUE(moves[2].equals(mv("g1", "f3")));

    // A root move the table does not know still heads the list.
    const MoveList other = tt.extractPVMoves(pos, mv("d2", "d4"));
    ASSERT_EQ(1u, other.size());
    EXPECT_TRUE(other[0].equals(mv("d2", "d4")));
}

TEST(TranspositionTableTest, ExtractPVStopsAtIllegalStoredMove) {
    const Position pos = startPos();
    for (const Move& bad : {mv("e2", "e5"), Move()}) {
        TT tt(10);
        tt.insert(pos.historyHash(), bad, TT::T_EXACT, 0, 3);
        EXPECT_EQ("", tt.extractPV(pos));
    }
    TT tt(10);
    storeLine(tt, pos, {{mv("e2", "e4"), TT::T_EXACT}, {mv("e2", "e4"), TT::T_EXACT}});
    EXPECT_EQ("e4", tt.extractPV(pos));
    EXPECT_EQ(1u, tt.extractPVMoves(pos, mv("e2", "e4")).size());
}

TEST(TranspositionTableTest, ExtractPVPrintsTheMoveClosingACycle) {
    TT tt(10);
    const Position pos = startPos();
    storeLine(tt, pos,
              {{mv("g1", "f3"), TT::T_EXACT},
               {mv("g8", "f6"), TT::T_EXACT},
               {mv("f3", "g1"), TT::T_EXACT},
               {mv("f6", "g8"), TT::T_EXACT}});
    // The start position itself does not count as reached, so the line runs
    // on until Nf3 reaches a position seen before.
    EXPECT_EQ("Nf3 Nf6 Ng1 Ng8 Nf3", tt.extractPV(pos));
    EXPECT_EQ(5u, tt.extractPVMoves(pos, mv("g1", "f3")).size());
}

namespace {

// The table's store rule written out plainly, over a vector of entries.
struct ReferenceTable {
    std::vector<TT::TTEntry> slots;
    int mask;
    int generation = 0;

    explicit ReferenceTable(int log2Size) : slots(std::size_t(1) << log2Size), mask((1 << log2Size) - 1) {}
    int h0(std::int64_t key) const { return int(std::uint64_t(key) & 0xffffffffu) & mask; }
    int h1(std::int64_t key) const { return int(std::uint64_t(key) >> 32) & mask; }

    void insert(std::int64_t key, const Move& sm, int type, int ply, int depth) {
        const int i0 = h0(key);
        int i1 = i0;
        int idx = i0, slot = 0;
        if (slots[i0].key != key) {
            i1 = h1(key);
            idx = i1;
            slot = 1;
        }
        if (slots[idx].key != key) {
            if (slots[i1].betterThan(slots[i0], generation)) {
                idx = i0;
                slot = 0;
            }
            const TT::TTEntry& victim = slots[idx];
            const int alt = victim.hashSlot == 0 ? h1(victim.key) : h0(victim.key);
            if (victim.betterThan(slots[alt], generation)) {
                slots[alt] = victim;
                slots[alt].hashSlot = std::uint8_t(1 - victim.hashSlot);
            }
        }
        TT::TTEntry& e = slots[idx];
        e.key = key;
        e.setMove(sm);
        e.setScore(sm.score, ply);
        e.depth = std::int8_t(depth);
        e.generation = std::int8_t(generation);
        e.type = std::uint8_t(type);
        e.hashSlot = std::uint8_t(slot);
    }
};

bool sameEntry(const TT::TTEntry& a, const TT::TTEntry& b) {
    return a.key == b.key && a.move == b.move && a.score == b.score && a.depth == b.depth &&
           a.generation == b.generation && a.type == b.type && a.hashSlot == b.hashSlot;
}

}  // namespace

// Random stores, generation steps and clears on a small, crowded table: every slot and every
// probe stays exactly as the plain version of the rule leaves them.
TEST(TranspositionTableTest, InsertMatchesReferenceOnRandomTraffic) {
    const int log2Size = 4;
    TT tt(log2Size);
    ReferenceTable ref(log2Size);
    std::mt19937_64 rng(77);
    std::vector<std::int64_t> keys;
    for (int i = 0; i < 40; i++)
        keys.push_back(std::int64_t(rng()));
    keys.push_back(0);
    keys.push_back(makeKey(5, 5));  // both halves give the same slot
    for (int op = 0; op < 20000; op++) {
        const int r = int(rng() % 100);
        if (r == 0) {
            tt.clear();
            for (TT::TTEntry& e : ref.slots)
                e.type = TT::T_EMPTY;
        } else if (r < 4) {
            tt.nextGeneration();
            ref.generation = std::int8_t(std::uint8_t(ref.generation) + 1);
        } else {
            const std::int64_t key = keys[rng() % keys.size()];
            const int promo = rng() % 8 == 0 ? Piece::BQUEEN : Piece::EMPTY;
            const Move m(int(rng() % 64), int(rng() % 64), promo, int(rng() % 64001) - 32000);
            const int type = int(rng() % 3), ply = int(rng() % 20), depth = int(rng() % 20) - 4;
            tt.insert(key, m, type, ply, depth);
            ref.insert(key, m, type, ply, depth);
        }
        for (int i = 0; i < (1 << log2Size); i++)
            ASSERT_TRUE(sameEntry(tt.slot(i), ref.slots[i])) << "op " << op << " slot " << i;
        for (std::int64_t key : keys) {
            const TT::TTEntry e = tt.probe(key);
            const int i0 = ref.h0(key), i1 = ref.h1(key);
            const TT::TTEntry* expected = ref.slots[i0].key == key   ? &ref.slots[i0]
                                          : ref.slots[i1].key == key ? &ref.slots[i1]
                                                                     : nullptr;
            if (expected)
                ASSERT_TRUE(sameEntry(e, *expected)) << "op " << op;
            else
                ASSERT_EQ(TT::T_EMPTY, e.type) << "op " << op;
        }
    }
}

// Tables of 2 MB and more start on a 2 MB boundary (so that huge pages can hold them), smaller
// ones wherever the heap puts them; either kind stores and finds, and a resize between the two
// kinds gives the old memory back the way it was taken.
TEST(TranspositionTableTest, LargeTablesSitOnHugePageBoundaries) {
    TranspositionTable tt(17);  // 2 MB of 16-byte entries
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(tt.storage()) % (std::uintptr_t(2) << 20));
    for (int log2Size : {10, 18, 12}) {
        tt.resize(log2Size);
        ASSERT_EQ(std::size_t(1) << log2Size, tt.size());
        const Move m(12, 28, Piece::EMPTY, 35);
        tt.insert(0x123456789ABCDEFLL, m, TranspositionTable::T_EXACT, 0, 4);
        const TranspositionTable::TTEntry e = tt.probe(0x123456789ABCDEFLL);
        EXPECT_EQ(TranspositionTable::T_EXACT, int(e.type)) << log2Size;
        EXPECT_TRUE(e.getMove().equals(m)) << log2Size;
    }
}

// A slot whose two words come from different writes, as when two threads store into it at
// once, is found by neither position: its move and score belong to no one.
TEST(TranspositionTableTest, TornSlotIsFoundByNeitherKey) {
    const std::int64_t keyA = makeKey(3, 7);  // an empty table takes the h1 slot: 3
    const std::int64_t keyB = makeKey(3, 9);
    TT tt(4);
    tt.insert(keyA, mv("e2", "e4", Piece::EMPTY, 25), TT::T_EXACT, 0, 6);
    const TT::Words a = tt.words(3);
    TT other(4);
    other.insert(keyB, mv("d7", "d5", Piece::EMPTY, -40), TT::T_LE, 0, 9);
    const TT::Words b = other.words(3);
    ASSERT_NE(a.data, b.data);

    const TT::Words torn[] = {{a.check, b.data}, {b.check, a.data}};
    for (const TT::Words& w : torn) {
        tt.setWords(3, w);
        EXPECT_EQ(TT::T_EMPTY, tt.probe(keyA).type);
        EXPECT_EQ(TT::T_EMPTY, tt.probe(keyB).type);
    }
    tt.setWords(3, b);
    const TT::TTEntry e = tt.probe(keyB);
    EXPECT_EQ(TT::T_LE, e.type);
    EXPECT_TRUE(e.getMove().equals(mv("d7", "d5")));
}

// Threads storing and probing the same few slots at once: every entry a probe finds is the one
// some thread wrote for that key, never a mix of two writes.
TEST(TranspositionTableTest, ConcurrentStoresNeverMixTwoEntries) {
    TT tt(4);
    std::vector<std::int64_t> keys;
    std::mt19937_64 rng(5);
    for (int i = 0; i < 64; i++)
        keys.push_back(std::int64_t(rng()));
    // What each key's writer stores, all of it derived from the key.
    const auto moveOf = [](std::int64_t k) {
        return Move(int(k & 63), int((k >> 6) & 63), Piece::EMPTY, int(k >> 12) % 1000);
    };
    const auto depthOf = [](std::int64_t k) { return int((k >> 24) & 31); };

    std::atomic<int> hits{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            std::mt19937_64 r(t);
            for (int op = 0; op < 200000; op++) {
                const std::int64_t k = keys[r() % keys.size()];
                if (r() % 2 == 0) {
                    tt.insert(k, moveOf(k), TT::T_EXACT, 0, depthOf(k));
                    continue;
                }
                const TT::TTEntry e = tt.probe(k);
                if (e.type == TT::T_EMPTY)
                    continue;
                hits++;
                const Move m = moveOf(k);
                if (e.type != TT::T_EXACT || !e.getMove().equals(m) || e.getScore(0) != m.score ||
                    e.depth != depthOf(k))
                    wrong++;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(hits, 0);
    EXPECT_EQ(0, wrong);
}
