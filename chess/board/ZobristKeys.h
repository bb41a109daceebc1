#pragma once

#include <cstdint>

#include "chess/board/Piece.h"
#include "chess/board/Sha1.h"

namespace chess {

/**
 * The Zobrist key tables. They come from SHA-1 so that every build and run agrees on them.
 * The one table is worked out at compile time in ZobristKeys.cpp alone: deriving it is slow
 * for a compiler, and every file that includes the board would otherwise pay for it again.
 */
class ZobristKeys {
public:
    std::int64_t psHashKeys[Piece::nPieceTypes][64];
    std::int64_t whiteHashKey;
    std::int64_t castleHashKeys[16];
    std::int64_t epHashKeys[9];     // 0: no square, else file + 1
    std::int64_t moveCntKeys[101];  // by half-move clock, for historyHash

    /** SHA-1 of the 4 little-endian bytes of n; digest bytes 0..7 sign-extended and XORed in place. */
    static constexpr std::int64_t getRandomHashVal(int n) {
        const std::uint8_t bytes[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                       std::uint8_t(n >> 24)};
        const Sha1::Digest d = Sha1::digest(bytes, 4);
        std::uint64_t ret = 0;
        for (int i = 0; i < 8; i++) {
            // A negative byte's sign extension flips every higher bit; the keys depend on it.
            const std::int64_t b = std::int8_t(d[i]);
            ret ^= std::uint64_t(b) << (8 * i);
        }
        return std::int64_t(ret);
    }

    static constexpr ZobristKeys make() {
        ZobristKeys k{};
        int n = 0;
        for (int p = 0; p < Piece::nPieceTypes; p++)
            for (int sq = 0; sq < 64; sq++)
                k.psHashKeys[p][sq] = getRandomHashVal(n++);
        k.whiteHashKey = getRandomHashVal(n++);
        for (auto& key : k.castleHashKeys)
            key = getRandomHashVal(n++);
        for (auto& key : k.epHashKeys)
            key = getRandomHashVal(n++);
        for (auto& key : k.moveCntKeys)
            key = getRandomHashVal(n++);
        return k;
    }
};

extern const ZobristKeys zobristKeys;

}  // namespace chess
