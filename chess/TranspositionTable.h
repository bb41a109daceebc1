#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/Move.h"
#include "chess/Position.h"

namespace chess {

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

        int getScore(int ply) const;
        void setScore(int score, int ply);
        Move getMove() const;
        void setMove(const Move& m);
        bool betterThan(const TTEntry& other, int currGen) const;
    };

    explicit TranspositionTable(int log2Size);

    /** log2 of the entry count for a Hash size in megabytes. */
    static int log2SizeForMB(int megabytes);

    int h0(std::int64_t key) const;
    int h1(std::int64_t key) const;
    /** The entry for key, or an empty slot; callers only read it. */
    const TTEntry& probe(std::int64_t key) const;
    void insert(std::int64_t key, const Move& sm, int type, int ply, int depth);
    void nextGeneration();
    void clear();

    std::string extractPV(const Position& pos) const;
    MoveList extractPVMoves(const Position& rootPos, const Move& m) const;

    std::size_t size() const { return table.size(); }

private:
    std::vector<TTEntry> table;
    TTEntry emptySlot;
    std::int8_t generation = 0;
};

} // namespace chess
