#include "chess/MoveGen.h"

#include <cstdlib>

namespace chess {

namespace {
constexpr int orthoDx[4] = {1, 0, -1, 0};
constexpr int orthoDy[4] = {0, 1, 0, -1};
constexpr int diagDx[4] = {1, -1, -1, 1};
constexpr int diagDy[4] = {1, 1, -1, -1};
constexpr int kingDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kingDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

constexpr bool onBoard(int x, int y) { return unsigned(x) < 8 && unsigned(y) < 8; }
} // namespace

MoveList& MoveGen::getMoveListObj() {
    if (!freeLists.empty()) {
        MoveList* list = freeLists.back();
        freeLists.pop_back();
        return *list;
    }
    ownedLists.push_back(std::make_unique<MoveList>());
    ownedLists.back()->reserve(256);
    return *ownedLists.back();
}

void MoveGen::returnMoveList(MoveList& list) {
    list.clear();
    freeLists.push_back(&list);
}

void MoveGen::kingCapture(MoveList& list, int from, int to) {
    list.clear();
    list.emplace_back(from, to, Piece::EMPTY);
}

bool MoveGen::addDirection(MoveList& list, const Position& pos, int sq0, int dx, int dy, bool slider) {
    const bool wtm = pos.whiteMove;
    const int oppKing = wtm ? Piece::BKING : Piece::WKING;
    int x = Position::getX(sq0) + dx, y = Position::getY(sq0) + dy;
    while (onBoard(x, y)) {
        const int sq = Position::getSquare(x, y);
        const int p = pos.squares[sq];
        if (p == Piece::EMPTY) {
            list.emplace_back(sq0, sq, Piece::EMPTY);
            if (!slider)
                return false;
        } else {
            if (Piece::isWhite(p) == wtm)
                return false;
            if (p == oppKing) {
                kingCapture(list, sq0, sq);
                return true;
            }
            list.emplace_back(sq0, sq, Piece::EMPTY);
            return false;
        }
        x += dx;
        y += dy;
    }
    return false;
}

void MoveGen::addPawnMoves(MoveList& list, int from, int to) {
    const int y = Position::getY(to);
    if (y == 7) {
        for (int p : {Piece::WQUEEN, Piece::WKNIGHT, Piece::WROOK, Piece::WBISHOP})
            list.emplace_back(from, to, p);
    } else if (y == 0) {
        for (int p : {Piece::BQUEEN, Piece::BKNIGHT, Piece::BROOK, Piece::BBISHOP})
            list.emplace_back(from, to, p);
    } else {
        list.emplace_back(from, to, Piece::EMPTY);
    }
}

MoveList& MoveGen::pseudoLegalMoves(const Position& pos) {
    MoveList& list = getMoveListObj();
    const bool wtm = pos.whiteMove;
    const int oppKing = wtm ? Piece::BKING : Piece::WKING;
    for (int x = 0; x < 8; x++) {
        for (int y = 0; y < 8; y++) {
            const int sq = Position::getSquare(x, y);
            const int p = pos.squares[sq];
            if (p == Piece::EMPTY || Piece::isWhite(p) != wtm)
                continue;
            const int kind = wtm ? p : p - 6;
            switch (kind) {
            case Piece::WQUEEN:
                for (int d = 0; d < 4; d++)
                    if (addDirection(list, pos, sq, orthoDx[d], orthoDy[d], true))
                        return list;
                for (int d = 0; d < 4; d++)
                    if (addDirection(list, pos, sq, diagDx[d], diagDy[d], true))
                        return list;
                break;
            case Piece::WROOK:
                for (int d = 0; d < 4; d++)
                    if (addDirection(list, pos, sq, orthoDx[d], orthoDy[d], true))
                        return list;
                break;
            case Piece::WBISHOP:
                for (int d = 0; d < 4; d++)
                    if (addDirection(list, pos, sq, diagDx[d], diagDy[d], true))
                        return list;
                break;
            case Piece::WKNIGHT:
                for (int d = 0; d < 8; d++)
                    if (addDirection(list, pos, sq, knightDx[d], knightDy[d], false))
                        return list;
                break;
            case Piece::WKING: {
                for (int d = 0; d < 8; d++)
                    if (addDirection(list, pos, sq, kingDx[d], kingDy[d], false))
                        return list;
                const int k0 = wtm ? 4 : 60;
                if (sq != k0)
                    break;
                const int rook = wtm ? Piece::WROOK : Piece::BROOK;
                const int kBit = 1 << (wtm ? Position::H1_CASTLE : Position::H8_CASTLE);
                const int qBit = 1 << (wtm ? Position::A1_CASTLE : Position::A8_CASTLE);
                const auto& s = pos.squares;
                if ((pos.castleMask & kBit) && s[k0 + 1] == Piece::EMPTY && s[k0 + 2] == Piece::EMPTY &&
                    s[k0 + 3] == rook && !sqAttacked(pos, k0) && !sqAttacked(pos, k0 + 1))
                    list.emplace_back(k0, k0 + 2, Piece::EMPTY);
                if ((pos.castleMask & qBit) && s[k0 - 1] == Piece::EMPTY && s[k0 - 2] == Piece::EMPTY &&
                    s[k0 - 3] == Piece::EMPTY && s[k0 - 4] == rook && !sqAttacked(pos, k0) &&
                    !sqAttacked(pos, k0 - 1))
                    list.emplace_back(k0, k0 - 2, Piece::EMPTY);
                break;
            }
            case Piece::WPAWN: {
                const int d = wtm ? 1 : -1;
                const int startY = wtm ? 1 : 6;
                const int y1 = y + d;
                if (!onBoard(x, y1))
                    break;  // only from hand-built boards; FEN keeps pawns off the last ranks
                const int push = Position::getSquare(x, y1);
                if (pos.squares[push] == Piece::EMPTY) {
                    addPawnMoves(list, sq, push);
                    if (y == startY) {
                        const int push2 = Position::getSquare(x, y + 2 * d);
                        if (pos.squares[push2] == Piece::EMPTY)
                            addPawnMoves(list, sq, push2);
                    }
                }
                for (int dx : {-1, 1}) {
                    if (!onBoard(x + dx, y1))
                        continue;
                    const int to = Position::getSquare(x + dx, y1);
                    const int victim = pos.squares[to];
                    if (victim != Piece::EMPTY) {
                        if (Piece::isWhite(victim) == wtm)
                            continue;
                        if (victim == oppKing) {
                            kingCapture(list, sq, to);
                            return list;
                        }
                        addPawnMoves(list, sq, to);
                    } else if (to == pos.epSquare) {
                        addPawnMoves(list, sq, to);
                    }
                }
                break;
            }
            }
        }
    }
    return list;
}

MoveList MoveGen::removeIllegal(Position& pos, const MoveList& moves) {
    MoveList legal;
    legal.reserve(moves.size());
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        pos.setWhiteMove(!pos.whiteMove);
        const int kingSq = pos.getKingSq(pos.whiteMove);
        const bool ok = kingSq < 0 || !sqAttacked(pos, kingSq);
        pos.setWhiteMove(!pos.whiteMove);
        pos.unMakeMove(m, ui);
        if (ok)
            legal.push_back(m);
    }
    return legal;
}

bool MoveGen::checkDirection(const Position& pos, int x, int y, int dx, int dy, bool slider, int p1, int p2) {
    x += dx;
    y += dy;
    while (onBoard(x, y)) {
        const int p = pos.squares[Position::getSquare(x, y)];
        if (p != Piece::EMPTY)
            return p == p1 || p == p2;
        if (!slider)
            return false;
        x += dx;
        y += dy;
    }
    return false;
}

bool MoveGen::sqAttacked(const Position& pos, int square) {
    const int x = Position::getX(square), y = Position::getY(square);
    const bool wtm = pos.whiteMove;
    const int oQueen = wtm ? Piece::BQUEEN : Piece::WQUEEN;
    const int oRook = wtm ? Piece::BROOK : Piece::WROOK;
    const int oBishop = wtm ? Piece::BBISHOP : Piece::WBISHOP;
    const int oKnight = wtm ? Piece::BKNIGHT : Piece::WKNIGHT;
    for (int d = 0; d < 4; d++)
        if (checkDirection(pos, x, y, orthoDx[d], orthoDy[d], true, oRook, oQueen))
            return true;
    for (int d = 0; d < 4; d++)
        if (checkDirection(pos, x, y, diagDx[d], diagDy[d], true, oBishop, oQueen))
            return true;
    for (int d = 0; d < 8; d++) {
        const int nx = x + knightDx[d], ny = y + knightDy[d];
        if (onBoard(nx, ny) && pos.squares[Position::getSquare(nx, ny)] == oKnight)
            return true;
    }
    const int pawnY = wtm ? y + 1 : y - 1;
    const int oPawn = wtm ? Piece::BPAWN : Piece::WPAWN;
    for (int dx : {1, -1})
        if (onBoard(x + dx, pawnY) && pos.squares[Position::getSquare(x + dx, pawnY)] == oPawn)
            return true;
    const int oKingSq = pos.getKingSq(!wtm);
    if (oKingSq >= 0 && std::abs(Position::getX(oKingSq) - x) <= 1 && std::abs(Position::getY(oKingSq) - y) <= 1)
        return true;
    return false;
}

bool MoveGen::inCheck(const Position& pos) {
    const int kingSq = pos.getKingSq(pos.whiteMove);
    return kingSq >= 0 && sqAttacked(pos, kingSq);
}

bool MoveGen::canTakeKing(Position& pos) {
    pos.setWhiteMove(!pos.whiteMove);
    const bool ret = inCheck(pos);
    pos.setWhiteMove(!pos.whiteMove);
    return ret;
}

} // namespace chess
