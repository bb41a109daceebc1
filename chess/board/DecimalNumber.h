#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chess {

/** Decimal numbers read without exceptions, for input where a missing or malformed number is ordinary. */
class DecimalNumber {
public:
    /**
     * An optional sign followed by one or more digits and nothing else; otherwise nothing.
     * Values beyond 64 bits saturate, so any digit string is a number.
     */
    static std::optional<std::int64_t> parse(const std::string& text);
    /** Like parse, but only a value that fits 32 bits counts as a number. */
    static std::optional<int> parseInt(const std::string& text);

    DecimalNumber() = delete;
};

}  // namespace chess
