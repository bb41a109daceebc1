#pragma once

#include <stdexcept>
#include <string>

namespace chess {

/** Text that cannot be parsed; the message is shown to the user as it stands. */
class ChessParseError : public std::runtime_error {
public:
    ChessParseError() : std::runtime_error("") {}
    explicit ChessParseError(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace chess
