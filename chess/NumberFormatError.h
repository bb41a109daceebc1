#pragma once

#include <stdexcept>
#include <string>

namespace chess {

/** A text that should be a decimal 32-bit integer is not; kept apart from ChessParseError. */
class NumberFormatError : public std::runtime_error {
public:
    explicit NumberFormatError(const std::string& text) : std::runtime_error("For input string: \"" + text + "\"") {}

    /** Strict decimal parse: an optional sign, then digits only, within 32 bits. */
    static int parseInt(const std::string& text) {
        std::size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            i++;
        }
        if (i == text.size())
            throw NumberFormatError(text);
        long long value = 0;
        for (; i < text.size(); i++) {
            const char c = text[i];
            if (c < '0' || c > '9')
                throw NumberFormatError(text);
            value = value * 10 + (c - '0');
            if (value > 2147483648LL)
                throw NumberFormatError(text);
        }
        if (negative)
            value = -value;
        if (value > 2147483647LL)
            throw NumberFormatError(text);
        return int(value);
    }
};

}  // namespace chess
