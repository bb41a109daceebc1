/*
 * Turns a game into JSON text and back, and keeps that text with a few small files in one data
 * folder. savedGameJson writes the record, settings and clocks; gameFromSave parses them and
 * replays the moves on a fresh GuiGame, so positions are rebuilt, not stored. SaveReader collects
 * the first fault in one error string, which decides near the end whether the load succeeds.
 * GameStore creates the folder, guards it with a file lock and sends its text through
 * writeFileAtomically, so a half-written file does not replace a complete one.
 */
#include "gui/GameStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "chess/board/Clock.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "gui/Json.h"

namespace gui {

using chess::TextIO;

namespace {

// gameFromSave refuses another number and loadCurrent then sets that file aside, so raising this
// gives up the current game of an earlier save.
constexpr int FORMAT = 1;
// Past any game that a fifty-move rule lets be played: a longer list is no game.
constexpr int MAX_SAVED_PLIES = 12000;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// write may take less than it was given: of 10 bytes it may accept 4, and the loop goes on with
// the other 6. An interrupting signal (EINTR) is no failure; the same bytes are tried again.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

// missing tells a file that is not there from one that cannot be read, which loadCurrent treats
// differently. An empty file gives an empty string, not nullopt.
std::optional<std::string> readFile(const std::string& path, bool& missing) {
    std::ifstream in(path, std::ios::binary);
    missing = !in && errno == ENOENT;
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

std::string timeStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    char buf[32] = "unknown-time";
    if (localtime_r(&t, &tm) != nullptr)
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

/** Members of a save, each checked for its type; the first fault is kept in error. */
class SaveReader {
public:
    SaveReader(const JsonValue& root, std::string& error) : root(root), error(error) {}

    const JsonValue* member(const char* name, JsonValue::Type type) {
        const JsonValue* v = root.get(name);
        if (v == nullptr || v->type != type) {
            fail(std::string("no valid \"") + name + "\"");
            return nullptr;
        }
        return v;
    }
    // On a fault this and the readers below return a plain default, so a caller can read on and
    // ask ok() later.
    std::string string(const char* name) {
        const JsonValue* v = member(name, JsonValue::Type::STRING);
        return v ? v->string : "";
    }
    bool boolean(const char* name) {
        const JsonValue* v = member(name, JsonValue::Type::BOOL);
        return v && v->boolean;
    }
    int integer(const JsonValue& v, const char* name) {
        const std::optional<int> i = v.asInt();
        if (!i)
            fail(std::string("no valid \"") + name + "\"");
        return i.value_or(0);
    }
    int integer(const char* name) {
        const JsonValue* v = member(name, JsonValue::Type::NUMBER);
        return v ? integer(*v, name) : 0;
    }
    bool fail(const std::string& why) {
        if (error.empty())
            error = why;
        return false;
    }
    bool ok() const { return error.empty(); }

private:
    const JsonValue& root;
    std::string& error;
};

}  // namespace

std::string dataDirectory() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0' ? std::optional<std::string>(v) : std::nullopt;
    };
    if (const auto dir = set("ZELPHYR_GUI_DATA"))
        return *dir;
    if (const auto xdg = set("XDG_DATA_HOME"))
        return *xdg + "/zelphyr";
    if (const auto home = set("HOME"))
        return *home + "/.local/share/zelphyr";
    return "";
}

// Whoever opens path finds the old text or the new, not a mix, since rename swaps the whole file.
// A failure before that leaves the old file alone. The temporary name is fixed, so two writers
// must not work on the same path at once.
bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode, std::string& error) {
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        error = systemError("cannot create " + temp);
        return false;
    }
    // The data must be on disk before the rename, or a power cut could leave path naming an empty
    // or partial file.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!written)
        error = systemError("cannot write " + temp);
    // close runs after a failed write too, to give the descriptor back, and may itself report a
    // late write error. Testing written keeps the earlier message.
    if (::close(fd) != 0 && written) {
        error = systemError("cannot write " + temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (!written) {
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = systemError("cannot rename " + temp);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself lasts once the directory is synced.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // For "a/b.json" the folder is "a/". Without a slash, npos + 1 wraps to 0 and the empty result
    // stands for the current directory.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Covers the whole move list, also moves past the shown one; ply tells where the game stands. If a
// human moved first and the computer answered at 1500, movedBy is "hc" and levels is [null,1500].
// gameFromSave reads the same names, so both must change together.
std::string savedGameJson(const GuiGame& game, std::int64_t now) {
    const chess::GameRecord& r = game.record;
    std::vector<std::string> moves;
    std::string offers = "[";
    std::string movers;
    std::string levels = "[";
    for (std::size_t i = 0; i < r.moveList.size(); i++) {
        moves.push_back(chess::UciMove::toString(r.moveList[i]));
        // Offers are stored as move numbers counted from 1: offers with the first and third move
        // give [1,3].
        if (r.drawOfferList[i]) {
            if (offers.size() > 1)
                offers += ',';
            offers += std::to_string(i + 1);
        }
        const GuiGame::Mover mover = i < game.movers.size() ? game.movers[i] : GuiGame::Mover{};
        movers += mover.computer ? 'c' : 'h';
        if (i > 0)
            levels += ',';
        levels += mover.computer && mover.elo ? std::to_string(*mover.elo) : "null";
    }
    offers += "]";
    levels += "]";
    // The ending of the record's end, also while an earlier move is shown.
    const GuiGame::Ending ending = game.heldEnding ? *game.heldEnding : GuiGame::Ending{r.drawState, r.resignState};
    std::string tags = "[";
    for (const auto& [name, value] : game.importedTags) {
        if (tags.size() > 1)
            tags += ',';
        tags += jsonStringArray({name, value});
    }
    tags += "]";
    JsonObject save;
    save.add("format", FORMAT)
        .add("startFen", TextIO::toFEN(r.startPosition()))
        .add("chess960", r.pos.isChess960())
        .addRaw("moves", jsonStringArray(moves))
        .addRaw("drawOffers", offers)
        .add("movedBy", movers)
        .addRaw("levels", levels)
        .add("ply", r.currentMove)
        .addRaw("ending",
                JsonObject().add("draw", gameStateName(ending.draw)).add("resign", gameStateName(ending.resign)).str())
        .add("computer", sideName(game.computerSide))
        .add("book", game.bookOn)
        .add("timeMs", game.timeMs)
        .add("analyzing", game.analyzing)
        .add("lines", game.lines)
        .add("threads", game.computerThreads)
        .add("analysisThreads", game.analysisThreads);
    if (game.elo)
        save.add("elo", *game.elo);
    else
        save.addNull("elo");
    save.addRaw("tags", tags).add("archived", game.archived);
    if (!game.review.empty())
        save.addRaw("review", game.review.savedJson());
    // The time left is worked out at now, so a running clock is saved with its current value. An
    // untimed game gets null.
    if (game.timed()) {
        const chess::TimeControl tc = game.clock.control();
        save.addRaw("clock", JsonObject()
                                 .add("baseMs", tc.baseMs)
                                 .add("incrementMs", tc.incrementMs)
                                 .add("white", game.clock.remainingMs(true, now))
                                 .add("black", game.clock.remainingMs(false, now))
                                 .str());
    } else {
        save.addNull("clock");
    }
    return save.str() + "\n";
}

// The steps depend on their order: start position, draw offers, moves, ending, and last the shown
// ply. Many faults just set error while reading goes on with defaults; the check near the end
// keeps such a half-filled game from being returned.
std::optional<GuiGame> gameFromSave(std::string_view json, std::string& error) {
    error.clear();
    const std::optional<JsonValue> root = parseJson(json, error);
    if (!root)
        return std::nullopt;
    SaveReader in(*root, error);
    // The type test comes first, so members are looked up in an object only. If "format" is
    // missing, integer has already set the message and the fail below does not replace it.
    if (root->type != JsonValue::Type::OBJECT || in.integer("format") != FORMAT) {
        in.fail("not a saved game of this version");
        return std::nullopt;
    }
    GuiGame game;
    chess::GameRecord& r = game.record;
    try {
        const bool chess960 = in.boolean("chess960");
        r.setPos(TextIO::readFEN(in.string("startFen"), chess960));
    } catch (const std::runtime_error& e) {
        in.fail(std::string("its start position: ") + e.what());
        return std::nullopt;
    }
    // Decoded before the moves, because each move is replayed with or without its offer. Ply 3
    // grows the list to 3 and sets index 2; as the list only grows, numbers may come in any order
    // or twice. Those out of range are skipped without a fault.
    std::vector<bool> offered;
    if (const JsonValue* offers = in.member("drawOffers", JsonValue::Type::ARRAY))
        for (const JsonValue& v : offers->array) {
            const int ply = in.integer(v, "drawOffers");
            if (ply >= 1 && ply <= MAX_SAVED_PLIES) {
                offered.resize(std::max<std::size_t>(offered.size(), std::size_t(ply)));
                offered[std::size_t(ply - 1)] = true;
            }
        }
    const std::string movers = in.string("movedBy");
    if (const JsonValue* moves = in.member("moves", JsonValue::Type::ARRAY)) {
        if (moves->array.size() > std::size_t(MAX_SAVED_PLIES))
            in.fail("too many moves");
        // Each move is looked up in the position the earlier ones led to, so the first fault ends
        // the loop.
        for (std::size_t i = 0; in.ok() && i < moves->array.size(); i++) {
            const JsonValue& v = moves->array[i];
            const std::optional<chess::Move> m =
                v.type == JsonValue::Type::STRING ? game.findMove(v.string) : std::nullopt;
            const bool offer = i < offered.size() && offered[i];
            if (!m || !(offer ? r.offerDraw(*m) : r.playMove(*m)))
                in.fail("move " + std::to_string(i + 1) + " is not legal");
            game.movers.push_back({i < movers.size() && movers[i] == 'c', std::nullopt});
        }
    }
    // Set after the replay, since moves alone cannot tell a resignation or an agreed draw. The
    // states belong to the last move, where the record now stands.
    if (const JsonValue* ending = in.member("ending", JsonValue::Type::OBJECT)) {
        const JsonValue* draw = ending->get("draw");
        const JsonValue* resign = ending->get("resign");
        const auto drawState = draw ? gameStateNamed(draw->string) : std::nullopt;
        const auto resignState = resign ? gameStateNamed(resign->string) : std::nullopt;
        if (!drawState || !resignState)
            in.fail("no valid \"ending\"");
        else {
            r.drawState = *drawState;
            r.resignState = *resignState;
        }
    }
    // 0 is the position before the first move, so a list of 4 moves allows 0 to 4. goTo steps
    // until it reaches this number, which the record must therefore be able to reach.
    const int ply = in.integer("ply");
    if (in.ok() && (ply < 0 || ply > int(r.moveList.size())))
        in.fail("no valid \"ply\"");
    const std::optional<GuiGame::Side> side = sideNamed(in.string("computer"));
    if (!side)
        in.fail("no valid \"computer\"");
    game.computerSide = side.value_or(GuiGame::Side::NONE);
    game.bookOn = in.boolean("book");
    game.timeMs = in.integer("timeMs");
    game.analyzing = in.boolean("analyzing");
    game.archived = in.boolean("archived");
    // Threads as many as this machine has, should the game come from a larger one.
    const auto within = [](int x, int lo, int hi) { return std::max(lo, std::min(x, hi)); };
    game.lines = within(in.integer("lines"), 1, 5);
    game.computerThreads = within(in.integer("threads"), 1, GuiGame::cores());
    game.analysisThreads = within(in.integer("analysisThreads"), 1, GuiGame::cores());
    if (const JsonValue* elo = root->get("elo"); elo != nullptr && elo->type == JsonValue::Type::NUMBER)
        game.elo = in.integer(*elo, "elo");
    else if (elo == nullptr || elo->type != JsonValue::Type::NUL)
        in.fail("no valid \"elo\"");
    // The level of each of the computer's moves; a save without them knew only the level now.
    const JsonValue* levels = root->get("levels");
    if (levels != nullptr && levels->type != JsonValue::Type::ARRAY)
        in.fail("no valid \"levels\"");
    for (std::size_t i = 0; in.ok() && i < game.movers.size(); i++) {
        // With movedBy "hchc" and levels [null,1500,null], move 2 gets 1500 and move 4, past the
        // end of the array, stays without a level.
        const JsonValue* level = levels && i < levels->array.size() ? &levels->array[i] : nullptr;
        if (!game.movers[i].computer)
            continue;
        if (!levels)
            game.movers[i].elo = game.elo;
        else if (level && level->type == JsonValue::Type::NUMBER)
            game.movers[i].elo = in.integer(*level, "levels");
        else if (level && level->type != JsonValue::Type::NUL)
            in.fail("no valid \"levels\"");
    }
    if (const JsonValue* tags = in.member("tags", JsonValue::Type::ARRAY))
        for (const JsonValue& tag : tags->array) {
            if (tag.array.size() != 2 || tag.array[0].type != JsonValue::Type::STRING ||
                tag.array[1].type != JsonValue::Type::STRING)
                in.fail("no valid \"tags\"");
            else
                game.importedTags.emplace_back(tag.array[0].string, tag.array[1].string);
        }
    const JsonValue* clock = root->get("clock");
    if (clock != nullptr && clock->type == JsonValue::Type::OBJECT) {
        // Shares the error string with in, so in.ok() covers the clock's members too.
        SaveReader c(*clock, error);
        game.setTimeControl({c.integer("baseMs"), c.integer("incrementMs")});
        game.clock.setRemaining(c.integer("white"), c.integer("black"));
        if (in.ok() && !game.timed())
            in.fail("no valid \"clock\"");
    } else if (clock == nullptr || clock->type != JsonValue::Type::NUL) {
        in.fail("no valid \"clock\"");
    }
    if (!in.ok())
        return std::nullopt;
    // A review that does not fit the game is left out; the game is what matters.
    if (const JsonValue* review = root->get("review"))
        game.review.restore(r, *review);
    // Comes last: the ending must be in place so that going back from a finished game can hold it
    // aside, and the review is restored while the record stands at its last move.
    game.goTo(ply);
    return game;
}

GameStore::GameStore(std::string directory) : dir(std::move(directory)) {
    // Each missing folder on the way, private to the user.
    for (std::size_t at = 1; at <= dir.size(); at++) {
        // "/a/b" makes "/a" at 2 and "/a/b" at 4, the end of the string counting like a slash.
        // Starting at 1 passes over a leading slash.
        if (at < dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        // EEXIST is no failure here, but a plain file of that name gives it too, hence the stat
        // after the loop.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error(systemError("cannot create " + part));
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error(dir + " is no folder");
}

GameStore::~GameStore() {
    if (lockFd >= 0)
        ::close(lockFd);
}

// The lock hangs on the open descriptor, not on the file's presence, so a lock file left behind
// blocks nobody. LOCK_NB gives a second process false at once instead of waiting. The descriptor
// stays open until the destructor, and the lock with it.
bool GameStore::lockForThisProcess() {
    if (lockFd < 0)
        lockFd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}

// Nothing with an empty problem means there was no save; nothing with a text means one failed to
// load. The failed file is renamed because the next saveCurrent would replace it.
std::optional<GuiGame> GameStore::loadCurrent(std::string& problem) {
    problem.clear();
    const std::string path = dir + "/current.json";
    bool missing = false;
    const std::optional<std::string> text = readFile(path, missing);
    if (missing)
        return std::nullopt;
    std::string why = text ? "" : systemError("cannot read it");
    std::optional<GuiGame> game;
    if (text)
        game = gameFromSave(*text, why);
    if (game)
        return game;
    const std::string aside = path + ".corrupt-" + timeStamp();
    const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
    problem = "The saved game could not be read (" + why + ")" +
              (moved ? "; it was set aside as " + aside : "; it stays at " + path) + ". A new game starts.";
    return std::nullopt;
}

bool GameStore::saveCurrent(std::string_view json, std::string& error) {
    return writeFileAtomically(dir + "/current.json", json, 0600, error);
}

std::string GameStore::token(const std::string& fresh) {
    bool missing = false;
    const std::optional<std::string> kept = readFile(dir + "/token", missing);
    // Accepts 32 lowercase hex digits followed by a newline: the first other character must be at
    // index 32. A file with 31 digits and a newline gives 31 and is replaced by fresh.
    if (kept && kept->size() >= 33 && kept->find_first_not_of("0123456789abcdef") == 32 && (*kept)[32] == '\n')
        return kept->substr(0, 32);
    std::string error;
    writeFileAtomically(dir + "/token", fresh + "\n", 0600, error);  // without it, the token changes at the next start
    return fresh;
}

std::optional<std::uint16_t> GameStore::lastPort() {
    bool missing = false;
    const std::optional<std::string> text = readFile(dir + "/port", missing);
    if (!text)
        return std::nullopt;
    std::string error;
    const std::optional<JsonValue> v = parseJson(*text, error);
    const std::optional<int> port = v ? v->asInt() : std::nullopt;
    // Without the upper bound the cast would turn 70000 into 4464. A missing, unparsable or
    // out-of-range entry gives nullopt alike.
    if (!port || *port <= 0 || *port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

// The error goes no further; after a failed write lastPort may give an earlier port or none.
void GameStore::keepPort(std::uint16_t port) {
    std::string error;
    writeFileAtomically(dir + "/port", std::to_string(port) + "\n", 0600, error);
}

}  // namespace gui
