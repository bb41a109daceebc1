/*
 * Measures the formatted text first, then writes it into a string of exactly that size.
 */
#include "chess/board/StringFormat.h"

#include <cstdarg>
#include <cstdio>

namespace chess {

std::string strFormat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the writing pass needs a copy.
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
    va_end(ap2);
    return s;
}

}  // namespace chess
