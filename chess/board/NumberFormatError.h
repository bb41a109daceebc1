#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "chess/board/DecimalNumber.h"

namespace chess {

/** A text that should be a decimal 32-bit integer is not; kept apart from ChessParseError. */
class NumberFormatError : public std::runtime_error {
public:
    explicit NumberFormatError(const std::string& text) : std::runtime_error("For input string: \"" + text + "\"") {}

    /** Strict decimal parse: an optional sign, then digits only, within 32 bits. */
    static int parseInt(const std::string& text) {
        const std::optional<int> value = DecimalNumber::parseInt(text);
        if (!value)
            throw NumberFormatError(text);
        return *value;
    }
};

}  // namespace chess
