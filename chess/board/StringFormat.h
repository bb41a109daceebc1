#pragma once

#include <string>

namespace chess {

/** printf-style formatting into a string. */
__attribute__((format(printf, 1, 2))) std::string strFormat(const char* fmt, ...);

}  // namespace chess
