/*
 * Reduces a byte sequence to a 20-byte digest with plain integer arithmetic, so the same code
 * serves constant expressions and run time. The text overload turns characters into bytes and
 * hands them to the pointer overload, which pads and folds them block by block. No state outlives
 * a call.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace chess {

/** A compact SHA-1 (FIPS 180), usable at compile time; the hash keys are derived from it. */
class Sha1 {
public:
    using Digest = std::array<std::uint8_t, 20>;

    static constexpr Digest digest(const std::uint8_t* data, std::size_t len) {
        std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
        const std::uint64_t bitLen = std::uint64_t(len) * 8;
        // Message, then 0x80, zeros, and the 64-bit big-endian length, in 64-byte blocks.
        const std::size_t total = ((len + 8) / 64 + 1) * 64;
        // The 0x80 byte and the length need nine bytes beyond the message: 55 bytes give (63 / 64
        // + 1) * 64 = 64, one block, while 56 bytes give 128.
        for (std::size_t block = 0; block < total; block += 64) {
            std::uint32_t w[80] = {};
            for (int i = 0; i < 64; i++) {
                const std::size_t pos = block + i;
                std::uint32_t b;
                // Testing this first keeps data from being read at or past len, so an empty
                // message reads nothing.
                if (pos < len)
                    b = data[pos];
                else if (pos == len)
                    b = 0x80;
                else if (pos >= total - 8)
                    b = std::uint32_t(bitLen >> (8 * (total - 1 - pos))) & 0xFF;
                else
                    b = 0;
                // Words are big-endian: byte 0 of each four is shifted by 24, byte 3 by 0.
                w[i / 4] |= b << (24 - 8 * (i % 4));
            }
            for (int i = 16; i < 80; i++)
                w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
            std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
            for (int i = 0; i < 80; i++) {
                std::uint32_t f, k;
                if (i < 20) {
                    f = (b & c) | (~b & d);
                    k = 0x5A827999u;
                } else if (i < 40) {
                    f = b ^ c ^ d;
                    k = 0x6ED9EBA1u;
                } else if (i < 60) {
                    f = (b & c) | (b & d) | (c & d);
                    k = 0x8F1BBCDCu;
                } else {
                    f = b ^ c ^ d;
                    k = 0xCA62C1D6u;
                }
                const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
                e = d;
                d = c;
                c = rotl(b, 30);
                b = a;
                a = t;
            }
            // Adding to h instead of replacing it chains each block to those before it.
            h[0] += a;
            h[1] += b;
            h[2] += c;
            h[3] += d;
            h[4] += e;
        }
        Digest out{};
        for (int i = 0; i < 20; i++)
            out[i] = std::uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
        return out;
    }

    static constexpr Digest digest(std::string_view text) {
        // Copy through a fixed buffer so the constexpr path needs no reinterpret_cast.
        std::uint8_t buf[256] = {};
        // Longer text takes the cast below, which a constant expression may not contain, so
        // compile-time input is limited to 256 bytes.
        if (text.size() <= sizeof(buf)) {
            for (std::size_t i = 0; i < text.size(); i++)
                buf[i] = std::uint8_t(text[i]);
            return digest(buf, text.size());
        }
        return digest(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

private:
    // n must be 1 to 31, since shifting a 32-bit value by 32 is undefined; the callers pass 1, 5
    // and 30.
    static constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
};

}  // namespace chess
