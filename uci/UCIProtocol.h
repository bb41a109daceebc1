#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace uci {

/** The UCI command loop. */
class UCIProtocol {
public:
    /** Runs the loop on stdin/stdout; with empty args it first answers "uci" (hand-over from text mode). */
    static void main(const std::vector<std::string>& args);

    // TODO(uci): the rest
};

} // namespace uci
