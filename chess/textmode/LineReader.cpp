/*
 * Pulls characters from the stream's buffer up to a newline or the end, which is why it sets the
 * stream's state bits itself.
 */
#include "chess/textmode/LineReader.h"

namespace chess {

LineReader::ReadResult LineReader::readLine(std::istream& is, std::string& line, std::size_t maxLen) {
    line.clear();
    std::streambuf* sb = is.rdbuf();
    if (sb == nullptr || !is.good())
        return ReadResult::END;
    using Traits = std::streambuf::traits_type;
    bool gotAny = false;
    bool tooLong = false;
    for (;;) {
        Traits::int_type c;
        try {
            c = sb->sbumpc();
        } catch (...) {
            // A failing device ends the input like its end would.
            is.setstate(std::ios::badbit);
            return ReadResult::END;
        }
        if (Traits::eq_int_type(c, Traits::eof())) {
            is.setstate(std::ios::eofbit);
            // Text that ends without a newline is still a line; the call after it finds the stream
            // no longer good and returns END.
            if (!gotAny)
                return ReadResult::END;
            break;
        }
        // Set before the newline check, so a blank line gives LINE and not END.
        gotAny = true;
        const char ch = Traits::to_char_type(c);
        if (ch == '\n')
            break;
        if (line.size() < maxLen)
            line.push_back(ch);
        else
            tooLong = true;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return tooLong ? ReadResult::TOO_LONG : ReadResult::LINE;
}

}  // namespace chess
