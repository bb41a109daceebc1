/*
 * Compares SHA-1 digests, written as lowercase hexadecimal with the high half of each byte first,
 * with published test vectors.
 */
#include <gtest/gtest.h>

#include <string>

#include "chess/board/Sha1.h"

using namespace chess;

namespace {
std::string hex(const Sha1::Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}
}  // namespace

TEST(Sha1Test, Fips180Vectors) {
    EXPECT_EQ(hex(Sha1::digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(Sha1::digest("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These 56 bytes leave no room for the padding and length in one 64-byte block, so a second is
    // needed.
    EXPECT_EQ(hex(Sha1::digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(Sha1::digest(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}
