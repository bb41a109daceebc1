#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/GuiGame.h"

namespace gui {

/**
 * Where the graphical front end keeps its data: ZELPHYR_GUI_DATA when set, else
 * $XDG_DATA_HOME/zelphyr, else ~/.local/share/zelphyr. Empty when none of them is known.
 */
std::string dataDirectory();

/** Writes text to path through a new file beside it, synced, then renamed over path; false and why in error. */
bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode, std::string& error);

/** The game as the save file holds it; now is the steady clock the game's clocks run on. */
std::string savedGameJson(const GuiGame& game, std::int64_t now);
/** The game of a save file, every move checked; nothing, and why in error, when it is no such game. */
std::optional<GuiGame> gameFromSave(std::string_view json, std::string& error);

/**
 * The current game, saved in the data directory after every change (current.json), and what
 * the server keeps there across restarts: its token and its port.
 */
class GameStore {
public:
    /** Creates the directory (mode 0700) when needed; throws std::runtime_error when it cannot. */
    explicit GameStore(std::string directory);
    ~GameStore();
    GameStore(const GameStore&) = delete;
    GameStore& operator=(const GameStore&) = delete;

    const std::string& directory() const { return dir; }
    /** The games played to their end, in PGN. */
    std::string libraryPath() const { return dir + "/games.pgn"; }

    /** Holds the directory for this process alone; false when another process holds it. */
    bool lockForThisProcess();

    /**
     * The saved game; nothing when none was saved. A save that cannot be read is renamed to
     * current.json.corrupt-<time> and problem says so; the library is never touched.
     */
    std::optional<GuiGame> loadCurrent(std::string& problem);
    /** False and why in error when the game could not be written. */
    bool saveCurrent(std::string_view json, std::string& error);

    /** The token kept in the directory (mode 0600), or fresh, kept from now on, when there is none. */
    std::string token(const std::string& fresh);
    /** The port the server last listened on, if it was kept. */
    std::optional<std::uint16_t> lastPort();
    void keepPort(std::uint16_t port);

private:
    std::string dir;
    int lockFd = -1;
};

}  // namespace gui
