#pragma once

#include <vector>

#include "chess/Move.h"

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
    int getKillerScore(int ply, const Move& m) const;

    /** Number of plies that have an entry. */
    int numPlies() const { return int(ktList.size()); }

private:
    std::vector<KTEntry> ktList;
};

} // namespace chess
