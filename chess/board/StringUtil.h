#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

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

/** The words of s between single spaces; doubled or trailing spaces separate nothing. */
inline std::vector<std::string> spaceSeparatedWords(const std::string& s) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(' ', start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start)
            words.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace chess
