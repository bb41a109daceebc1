/*
 * Appends finished games to one PGN file and reads the whole file again for each listing or
 * lookup. A game is known by its place among the pieces that splitPgnGames cuts, so the index
 * list() gives is the one game() takes. Failures come back as text in error.
 */
#include "gui/GameLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gui/Pgn.h"
#include "gui/PgnEnding.h"

namespace gui {

bool GameLibrary::append(const std::string& pgn, std::string& error) const {
    // O_APPEND puts each write at the file's end; the mode counts only when the file is created
    // and leaves it to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // A blank line keeps the games apart whatever the file ended with.
    const std::string text = "\n" + pgn;
    std::string_view rest = text;
    bool ok = true;
    // write() may take only part of the text: the loop goes on with what is left, and repeats a
    // call that a signal interrupted.
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            rest.remove_prefix(std::size_t(n));
    }
    // Synced only after the whole text was written; the error text is then built before close()
    // can change errno.
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        error = "cannot write " + path + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

std::optional<std::string> GameLibrary::read(std::string& error) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return std::string();
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<GameLibrary::Entry> GameLibrary::list(std::string& error) const {
    std::vector<Entry> entries;
    const std::optional<std::string> text = read(error);
    if (!text)
        return entries;
    const std::vector<std::string_view> games = splitPgnGames(*text);
    // Backwards for newest first, while i stays the place in the file: with games 0, 1, 2 and a
    // damaged 1 the entries carry 2 and 0.
    for (int i = int(games.size()) - 1; i >= 0; i--) {
        std::string why;
        const std::optional<PgnGame> g = readPgn(games[std::size_t(i)], why);
        if (!g)
            continue;  // a damaged game stays in the file, out of the list
        auto tag = [&](const char* name) { return tagValue(g->tags, name).value_or(""); };
        const std::string eco = tag("ECO"), name = tag("Opening");
        const std::optional<chess::GameRecord::GameState> ending = statedEnding(*g);
        entries.push_back({i, tag("White"), tag("Black"), g->result, tag("Date"),
                           eco.empty()    ? name
                           : name.empty() ? eco
                                          : eco + " " + name,
                           ending ? pgnEnding(*ending).comment : "", int(g->moves.size())});
    }
    return entries;
}

std::optional<std::string> GameLibrary::game(int index, std::string& error) const {
    const std::optional<std::string> text = read(error);
    if (!text)
        return std::nullopt;
    const std::vector<std::string_view> games = splitPgnGames(*text);
    if (index < 0 || index >= int(games.size())) {
        error = "No game " + std::to_string(index) + " in the library";
        return std::nullopt;
    }
    return std::string(games[std::size_t(index)]);
}

}  // namespace gui
