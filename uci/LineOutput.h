#pragma once

#include <iosfwd>
#include <string>

namespace uci {

/**
 * Writes whole protocol lines. The command thread and the search thread share
 * one output stream, so every line goes out under one process-wide lock and is
 * flushed at once.
 */
class LineOutput {
public:
    static void println(std::ostream& os, const std::string& line);

    LineOutput() = delete;
};

}  // namespace uci
