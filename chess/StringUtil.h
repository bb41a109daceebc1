#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace chess {

/** s with its letters lower-cased, byte by byte as the C locale has them; other bytes stay. */
inline std::string toLower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

/** The text after the first space, or the whole text when there is none. */
inline std::string argumentOf(const std::string& s) {
    const std::size_t idx = s.find(' ');
    return idx == std::string::npos ? s : s.substr(idx + 1);
}

}  // namespace chess
