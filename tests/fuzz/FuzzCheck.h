#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/board/MoveGen.h"
#include "chess/board/Position.h"
#include "chess/board/TextIO.h"

namespace fuzz {

/** A broken invariant: print what and where, then abort so libFuzzer keeps the input. */
[[noreturn]] inline void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n  %s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = "") {
    if (!ok)
        fail(what, detail);
}

inline chess::MoveList legalMoves(chess::Position& pos) {
    return chess::MoveGen().legalMoves(pos);
}

inline std::string describe(const chess::Position& pos) {
    return chess::TextIO::toFEN(pos);
}

/** The key must always equal the key computed from scratch, and the king squares must hold kings. */
inline void checkConsistent(const chess::Position& pos, const char* where) {
    check(pos.zobristHash() == pos.computeZobristHash(), where, "stale hash key in " + describe(pos));
    check(pos.getPiece(pos.getKingSq(true)) == chess::Piece::WKING, where, "wKingSq off in " + describe(pos));
    check(pos.getPiece(pos.getKingSq(false)) == chess::Piece::BKING, where, "bKingSq off in " + describe(pos));
}

/**
 * Every legal move makes and unmakes back to the same position with an exact key,
 * and its SAN and long texts both read back as that very move.
 */
inline void checkMovesRoundTrip(chess::Position& pos) {
    using chess::TextIO;
    const chess::Position before = pos;
    const chess::MoveList moves = legalMoves(pos);
    for (const chess::Move& m : moves) {
        chess::UndoInfo ui;
        pos.makeMove(m, ui);
        check(pos.zobristHash() == pos.computeZobristHash(), "makeMove key", describe(before));
        pos.unMakeMove(m, ui);
        check(pos == before, "unMakeMove restores", describe(before));
        for (bool longForm : {false, true}) {
            const std::string text = TextIO::moveToString(pos, m, longForm);
            check(pos == before, "moveToString restores", describe(before) + " " + text);
            const std::optional<chess::Move> back = TextIO::stringToMove(pos, text);
            check(pos == before, "stringToMove restores", describe(before) + " " + text);
            check(back.has_value() && back->equals(m), "move text round trip", describe(before) + " " + text);
        }
    }
}

}  // namespace fuzz
