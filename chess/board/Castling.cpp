/*
 * Turns king and rook start squares into the destinations and square masks castling needs. The
 * constructor runs setSide for each colour, which fills two wings through setWing and then derives
 * the rook lookup from all four. setChess960 rewrites just the move destinations, so it may come
 * before or after setSide.
 */
#include "chess/board/Castling.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace chess {

namespace {

/** The squares of one rank from a to b, both included, in either order. */
std::uint64_t span(int a, int b) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    // For hi = 63 the 2 is shifted out to 0, and subtracting 1 still sets all 64 bits.
    return ((2ULL << hi) - 1) & ~((1ULL << lo) - 1);
}

}  // namespace

Castling::Castling() : wings{}, kingStarts{}, rookRightsAt{} {
    setSide(true, 4, 7, 0);
    setSide(false, 60, 63, 56);
}

void Castling::setSide(bool white, int kingSq, int kingSideRook, int queenSideRook) {
    const int rank = white ? 0 : 56;
    assert(kingSq >> 3 == rank >> 3);
    kingStarts[white] = std::int8_t(kingSq);
    setWing(white ? 1 : 3, kingSq, kingSideRook >= 0 ? kingSideRook : rank + 7);
    setWing(white ? 0 : 2, kingSq, queenSideRook >= 0 ? queenSideRook : rank);
    // Rebuilt from scratch, so a square where a rook no longer starts loses its rights.
    std::fill(std::begin(rookRightsAt), std::end(rookRightsAt), 0);
    for (int r = 0; r < 4; r++)
        rookRightsAt[wings[r].rookFrom] |= std::uint8_t(1 << r);
}

void Castling::setWing(int right, int kingSq, int rookSq) {
    Wing& w = wings[right];
    const int rank = kingSq & ~7;
    w.kingFrom = std::int8_t(kingSq);
    w.rookFrom = std::int8_t(rookSq);
    w.kingTo = std::int8_t(rank + (kingSide(right) ? 6 : 2));
    w.rookTo = std::int8_t(rank + (kingSide(right) ? 5 : 3));
    w.moveTo = chess960 ? w.rookFrom : w.kingTo;
    const std::uint64_t kingPath = span(w.kingFrom, w.kingTo);
    w.mustBeEmpty = (kingPath | span(w.rookFrom, w.rookTo)) & ~(1ULL << w.kingFrom) & ~(1ULL << w.rookFrom);
    // The start is put back because in Chess960 it can equal kingTo, which the first term removes.
    w.mustBeSafe = (kingPath & ~(1ULL << w.kingTo)) | 1ULL << w.kingFrom;
}

void Castling::setChess960(bool on) {
    chess960 = on;
    for (Wing& w : wings)
        w.moveTo = chess960 ? w.rookFrom : w.kingTo;
}

bool Castling::isStandardWing(int right, int kingSq, int rookSq) {
    const int rank = right < 2 ? 0 : 56;
    return kingSq == rank + 4 && rookSq == rank + (kingSide(right) ? 7 : 0);
}

bool Castling::sameFor(const Castling& other, int mask) const {
    for (int r = 0; r < 4; r++) {
        const Wing &a = wings[r], &b = other.wings[r];
        // The masks and landing squares follow from the right and these start squares, so they
        // need no comparison.
        if ((mask >> r & 1) && (a.kingFrom != b.kingFrom || a.rookFrom != b.rookFrom || a.moveTo != b.moveTo))
            return false;
    }
    return true;
}

}  // namespace chess
