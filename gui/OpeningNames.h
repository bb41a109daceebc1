#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "chess/board/Move.h"
#include "chess/board/Position.h"

namespace gui {

/** An opening's ECO code (C60) and name (Ruy Lopez (Spanish opening)). */
struct Opening {
    std::string eco;
    std::string name;

    bool operator==(const Opening&) const = default;
};

/**
 * Opening names by position, so that a line reached by another move order is named all the
 * same. Positions count as equal by placement, side to move, castling rights and en passant
 * square; the move clocks do not count.
 */
class OpeningNames {
public:
    /** The list compiled into the program (gui/openings/eco.pgn), read on first use. */
    static const OpeningNames& builtIn();

    /**
     * The names of a list in PGN: one game per opening with tags ECO, Opening and Variation,
     * its moves from the standard start. Entries whose moves do not play are skipped.
     */
    explicit OpeningNames(std::string_view pgn);

    /** The opening whose line ends in pos, or nothing. */
    std::optional<Opening> lookup(const chess::Position& pos) const;
    /** The opening of the last named position that moves pass through from start (start included). */
    std::optional<Opening> nameGame(const chess::Position& start, std::span<const chess::Move> moves) const;

    /** Positions named. */
    std::size_t size() const { return byPosition.size(); }
    /** Entries of the list that were skipped as unplayable. */
    int skippedEntries() const { return skipped; }

private:
    std::unordered_map<std::string, Opening> byPosition;
    int skipped = 0;
};

}  // namespace gui
