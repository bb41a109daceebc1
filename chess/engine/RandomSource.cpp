/*
 * Serves all callers from one Mersenne Twister, seeded during the first call and then advanced
 * under a mutex.
 */
#include "chess/engine/RandomSource.h"

#include <mutex>
#include <random>

#include "chess/board/Clock.h"

namespace chess {

std::int64_t sharedRandom(std::int64_t n) {
    static std::mutex mutex;
    static std::mt19937_64 gen = [] {
        std::random_device rd;
        std::seed_seq seq{rd(),
                          rd(),
                          rd(),
                          rd(),
                          static_cast<unsigned>(wallClockMillis()),
                          static_cast<unsigned>(wallClockMillis() >> 32)};
        return std::mt19937_64(seq);
    }();
    std::lock_guard<std::mutex> lock(mutex);
    // Both bounds are inclusive, so n = 6 yields 0 to 5; n = 0 would give an invalid range.
    return std::uniform_int_distribution<std::int64_t>(0, n - 1)(gen);
}

}  // namespace chess
