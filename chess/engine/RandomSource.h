#pragma once

#include <cstdint>
#include <functional>

namespace chess {

/** Draws a uniformly distributed integer in [0, n), n > 0. Tests give seeded ones. */
using RandomSource = std::function<std::int64_t(std::int64_t n)>;

/** The process-wide source, seeded from the system's entropy plus the time; thread-safe. */
std::int64_t sharedRandom(std::int64_t n);

}  // namespace chess
