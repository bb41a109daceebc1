#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gui {

/** The finished games, one PGN file that only grows: games are appended, never rewritten. */
class GameLibrary {
public:
    /** What the page lists of a game. */
    struct Entry {
        int index = 0;  // from 0, in the order the games were played
        std::string white, black, result, date, opening;
        /** How it ended, when that is not on the board: "White loses on time"; else empty. */
        std::string ending;
        int plies = 0;
    };

    explicit GameLibrary(std::string path) : path(std::move(path)) {}

    /** Appends one game's PGN, synced to disk; false and why in error. */
    bool append(const std::string& pgn, std::string& error) const;
    /** The games, newest first; a file that does not exist yet is an empty library. */
    std::vector<Entry> list(std::string& error) const;
    /** The PGN text of game index; nothing, and why in error, when there is none. */
    std::optional<std::string> game(int index, std::string& error) const;

private:
    /** The file's text; nothing, and why in error, when it cannot be read. */
    std::optional<std::string> read(std::string& error) const;

    std::string path;
};

}  // namespace gui
