#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace chess {

/** Reads text a line at a time, with a cap on what one line may keep. */
class LineReader {
public:
    enum class ReadResult { LINE, END, TOO_LONG };

    /**
     * One line without its line end (and without a trailing carriage return). At most
     * maxLen characters are kept; on TOO_LONG the rest of the line has been skipped.
     * END: nothing could be read. Reads through the stream buffer, so nothing beyond
     * the line is consumed.
     */
    static ReadResult readLine(std::istream& is, std::string& line, std::size_t maxLen);
};

}  // namespace chess
