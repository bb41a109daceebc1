#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace uci {

/** Decimal numbers from protocol lines, read without exceptions: a missing or malformed number is ordinary input. */
class UciNumber {
public:
    /**
     * An optional sign followed by one or more digits and nothing else; otherwise nothing.
     * Values beyond 64 bits saturate, so any digit string is a number.
     */
    static std::optional<std::int64_t> parse(const std::string& text);
    /** Like parse, but only a value that fits 32 bits counts as a number. */
    static std::optional<int> parseInt(const std::string& text);

    UciNumber() = delete;
};

}  // namespace uci
