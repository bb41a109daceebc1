#pragma once

#include <cstdint>
#include <vector>

#include "chess/board/Move.h"

namespace chess {

/** The last two different quiet moves that cut off at each ply. */
class KillerTable {
public:
    class KTEntry {
    public:
        // from = to = 0 matches no real move.
        Move ent[2];
    };

    KillerTable();

    void addKiller(int ply, const Move& m);
    /** 4 or 3 for this ply's first or second killer, 2 or 1 for those two plies up, else 0. */
    int getKillerScore(int ply, const Move& m) const {
        const int size = int(ktList.size());
        if (ply >= 0 && ply < size) {
            const KTEntry& e = ktList[ply];
            if (m.equals(e.ent[0]))
                return 4;
            if (m.equals(e.ent[1]))
                return 3;
        }
        if (ply - 2 >= 0 && ply - 2 < size) {
            const KTEntry& e = ktList[ply - 2];
            if (m.equals(e.ent[0]))
                return 2;
            if (m.equals(e.ent[1]))
                return 1;
        }
        return 0;
    }

    /** The destination squares of the moves getKillerScore can match at this ply, as a set. */
    std::uint64_t killerTargets(int ply) const {
        const int size = int(ktList.size());
        std::uint64_t set = 0;
        for (int q : {ply, ply - 2})
            if (q >= 0 && q < size)
                set |= (1ULL << ktList[q].ent[0].to) | (1ULL << ktList[q].ent[1].to);
        return set;
    }

    /** Number of plies that have an entry. */
    int numPlies() const { return int(ktList.size()); }

private:
    std::vector<KTEntry> ktList;
};

}  // namespace chess
