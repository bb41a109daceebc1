/*
 * Reads signed decimal text digit by digit into 64 bits, saturating at the ends; the 32-bit
 * variant rejects what does not fit.
 */
#include "chess/board/DecimalNumber.h"

#include <algorithm>
#include <limits>

namespace chess {

std::optional<std::int64_t> DecimalNumber::parse(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        i++;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size(); i++) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Division rounds towards zero, so this holds exactly when value * 10 - digit would pass
        // lowest. Once saturated, value stays there while the remaining characters are still
        // checked.
        if (value < (lowest + digit) / 10)
            value = lowest;
        else
            value = value * 10 - digit;
    }
    if (negative)
        return value;
    // lowest has no positive counterpart: 9223372036854775808 and anything larger become the
    // maximum.
    return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::optional<int> DecimalNumber::parseInt(const std::string& text) {
    const std::optional<std::int64_t> v = parse(text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

}  // namespace chess
