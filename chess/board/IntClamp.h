#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace chess {

/** x, or the nearest end of the int range when it lies beyond. */
constexpr int clampToInt(std::int64_t x) {
    return int(std::clamp<std::int64_t>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace chess
