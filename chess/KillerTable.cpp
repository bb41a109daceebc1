#include "chess/KillerTable.h"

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

int KillerTable::getKillerScore(int ply, const Move& m) const {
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

} // namespace chess
