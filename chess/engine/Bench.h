#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace chess {

/**
 * Fixed-depth searches of a fixed set of positions. The total node count is the search's
 * signature: a change in it means the tree changed. With a move time or several threads the
 * same positions measure speed instead.
 */
class Bench {
public:
    static constexpr int DEFAULT_DEPTH = 8;

    /** The positions, as FEN. */
    static const std::vector<std::string>& positions();

    /** How each position is searched: to depth, or for moveTimeMs when that is above 0; on threads. */
    struct Setup {
        int depth = DEFAULT_DEPTH;
        int moveTimeMs = 0;
        int threads = 1;
    };

    struct Total {
        std::int64_t nodes = 0;
        /** Wall time of all searches, ms. */
        std::int64_t ms = 0;

        std::int64_t nps() const { return ms > 0 ? nodes * 1000 / ms : 0; }
    };

    /**
     * Searches each position as the signature is taken: one table for all, emptied before each
     * position as a new one would be, the root moves ordered. Writes one line per position to
     * out: its number, best move, score, nodes, milliseconds and FEN. A FEN that does not parse
     * throws ChessParseError, the FEN quoted in front of the reason.
     */
    static Total run(const std::vector<std::string>& fens, const Setup& setup, std::ostream& out);

    Bench() = delete;
};

}  // namespace chess
