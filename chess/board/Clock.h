#pragma once

#include <chrono>
#include <cstdint>

namespace chess {

/** Milliseconds on a clock that never jumps: for time spans, such as a search's limits. */
inline std::int64_t steadyMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/** Milliseconds since 1970 on the wall clock, which may jump: for what must differ between runs. */
inline std::int64_t wallClockMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace chess
