#include "chess/engine/KillerTable.h"

namespace chess {

KillerTable::KillerTable() {
    // Room for any realistic search depth, so the search itself rarely grows the list.
    ktList.reserve(128);
}

void KillerTable::addKiller(int ply, const Move& m) {
    if (ply < 0)
        return;
    while (int(ktList.size()) <= ply)
        ktList.emplace_back();
    KTEntry& e = ktList[ply];
    if (e.ent[0].equals(m))
        return;
    // The previous first killer becomes second, so the two never hold the same move.
    e.ent[1] = e.ent[0];
    e.ent[0] = m;
}

}  // namespace chess
