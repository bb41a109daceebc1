// Saving the graphical front end's game and keeping its library.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chess/board/TextIO.h"
#include "chess/game/GameRecord.h"
#include "gui/GameLibrary.h"
#include "gui/GameSession.h"
#include "gui/GameStore.h"
#include "gui/Json.h"
#include "gui/Views.h"

namespace {

namespace fs = std::filesystem;
using gui::GameStore;
using gui::GuiGame;

// A scratch folder that lives as long as the object. The destructor removes the whole tree, so a
// test declares it before the GameStore that works in it: locals are destroyed in reverse order,
// and the folder goes last.
struct TempDir {
    TempDir() {
        std::string name = (fs::temp_directory_path() / "zelphyr-store-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, hence the modifiable data() of
        // a local string, and creates the folder. If it fails, path stays empty.
        if (mkdtemp(name.data()) != nullptr)
            path = name;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Turns reply text into a value to look into. Malformed text records a failure with the parser's
// reason and the text itself. The caller then goes on with a default JsonValue, because ASSERT
// cannot be used in a function that returns a value.
gui::JsonValue parsed(const std::string& json) {
    std::string error;
    std::optional<gui::JsonValue> v = gui::parseJson(json, error);
    EXPECT_TRUE(v) << error << "\n" << json;
    return v.value_or(gui::JsonValue());
}

// Reads the whole file into one string. A file that cannot be opened gives an empty string and no
// error, so the comparison in the test is what fails.
std::string fileText(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** A game with something of everything a save holds, looked at two moves before its end. */
GuiGame richGame() {
    GuiGame g;
    // Not the usual start: White has the queen-side castling right, the half-move clock is at 3
    // and the move number is 40. A loader that fell back to defaults would lose these.
    g.record.setPos(chess::TextIO::readFEN("4k3/8/8/8/8/8/4P3/R3K3 w Q - 3 40"));
    g.setTimeControl({180000, 2000});
    // Who moves below does not follow this setting: White's two moves go through humanMove and
    // Black's one through play, although the computer is set to White.
    g.computerSide = GuiGame::Side::WHITE;
    g.bookOn = false;
    g.timeMs = 700;
    // The quotes inside the value have to be escaped in the save and come back unchanged.
    g.importedTags = {{"Event", "Club \"night\""}, {"Round", "3"}};
    // The last argument is a point in time, not the length of the move: 0, 1500 and 4000 ms for
    // the three moves. findMove looks in the position reached so far, so the order of these lines
    // matters.
    g.humanMove(*g.findMove("e2e4"), false, 0);
    g.play({g.findMove("e8d7"), std::nullopt}, std::nullopt, 1500);
    g.humanMove(*g.findMove("a1a7"), true, 4000);
    // After three half-moves Black is to move, so the resignation is Black's.
    g.record.resign();
    // Half reviewed: the first two positions.
    g.review.begin(g.record, 300);
    chess::Position start = g.record.startPosition();
    // One result has a move and the other has none, so both forms go through the save. "e4" does
    // not name the square the pawn leaves, so the position is needed to read it.
    g.review.record(0, {{25, false}, chess::TextIO::stringToMove(start, "e4")});
    g.review.record(1, {{-3, true}, std::nullopt});
    // The moves after ply 1 stay in the record, so the place looked at (1) and the length of the
    // game (3) differ and cannot be mixed up in the save.
    g.goTo(1);
    return g;
}

TEST(GameStoreTest, ASavedGameComesBackAsItWas) {
    const GuiGame g = richGame();
    const std::string saved = gui::savedGameJson(g, 5000);
    std::string error;
    const std::optional<GuiGame> back = gui::gameFromSave(saved, error);
    ASSERT_TRUE(back) << error << "\n" << saved;
    // Saving the loaded game again at the same time compares all that the save holds at once,
    // fields added later included. What the save leaves out would not show here, so the lines
    // below look into the game itself.
    EXPECT_EQ(gui::savedGameJson(*back, 5000), saved);
    EXPECT_EQ(back->record.currentMove, 1);
    EXPECT_EQ(back->finalState(), GuiGame::GameState::RESIGN_BLACK);
    // computerSide is WHITE, yet the name expected is Human: both of White's moves were made
    // through humanMove.
    EXPECT_EQ(back->playerName(true), "Human");
    // White's first move, at time 0, costs nothing and adds the increment: 180000 + 2000 = 182000.
    // The second is made at 4000, after Black's at 1500, and so takes 2500: 182000 - 2500 + 2000 =
    // 181500.
    EXPECT_EQ(back->clock.remainingMs(true, 0), 181500);
    // Index 2 is a1a7, the third half-move, the one made with a draw offer.
    EXPECT_TRUE(back->record.drawOfferList[2]);
    // Three moves give four positions, and two of them have a result. The review comes back with
    // these but not running.
    EXPECT_EQ(back->review.searched(), 2);
    EXPECT_FALSE(back->review.running);

    // A review that does not fit the game is left out, and the game comes back all the same.
    for (const char* review : {R"("review":{"timeMs":300,"positions":[null,null,null,null,null,null]})",
                               R"("review":{"timeMs":300,"positions":[[1,false,"e1e3"]]})", R"("review":"none")"}) {
        // The bad reviews are a list of six positions where the game has four, a single position
        // whose move e1e3 no king can make, and a string where an object belongs.
        std::string tampered = saved;
        const std::size_t at = tampered.find("\"review\":");
        ASSERT_NE(at, std::string::npos) << saved;
        // Cuts from the key to the first "]}" after it, which closes the list of positions and the
        // review object together. The + 2 takes in those two characters, so the JSON around the
        // replacement stays well formed.
        tampered.replace(at, tampered.find("]}", at) + 2 - at, review);
        const std::optional<GuiGame> without = gui::gameFromSave(tampered, error);
        ASSERT_TRUE(without) << error << "\n" << tampered;
        EXPECT_TRUE(without->review.empty()) << review;
        EXPECT_EQ(without->record.moveList.size(), 3u);
    }

    // A Chess960 game castles as it did.
    GuiGame c960;
    // The king beside its rook: castling swaps them.
    c960.record.setPos(chess::TextIO::readFEN("r3k3/8/8/8/8/8/8/5KR1 w Ga - 0 1", true));
    // White's right is written G, after the file of the rook. Once O-O is played, the king stands
    // on g1 and the rook on f1.
    const std::optional<chess::Move> castle = c960.findMove("O-O");
    ASSERT_TRUE(castle);
    c960.humanMove(*castle, false, 0);
    const std::string saved960 = gui::savedGameJson(c960, 0);
    const std::optional<GuiGame> back960 = gui::gameFromSave(saved960, error);
    ASSERT_TRUE(back960) << error << "\n" << saved960;
    EXPECT_EQ(gui::savedGameJson(*back960, 0), saved960);
    // That the game is Chess960 was given to readFEN as a separate argument and not in the text,
    // so the save has to keep it as well.
    EXPECT_TRUE(back960->record.pos.isChess960());
    EXPECT_EQ(chess::TextIO::toFEN(back960->record.pos), chess::TextIO::toFEN(c960.record.pos));
}

TEST(GameStoreTest, ASaveThatIsNoGameIsRefusedWithItsReason) {
    const std::string good = gui::savedGameJson(richGame(), 0);
    // Makes a save with one thing wrong by replacing the first match. The text to replace must be
    // there: without a match find gives npos and replace throws std::out_of_range, so a case that
    // has lost touch with the format stops the test instead of trying the good save.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        std::string text, why;
    };
    // Text that does not parse, empty or cut in half, is told apart from JSON that is no save,
    // such as a list or another format number. In a save of the right shape the reason names the
    // field or the move, counted from 1. Ply 9 lies past the 3 moves, a row cannot have 9 squares,
    // a base time of 0 is refused, and "book" takes a boolean, not 0.
    const Case cases[] = {
        {"", "Malformed JSON"},
        {good.substr(0, good.size() / 2), "Malformed JSON"},
        {"[1,2]", "not a saved game"},
        {with("\"format\":1", "\"format\":2"), "not a saved game"},
        {with("\"e2e4\"", "\"e2e5\""), "move 1 is not legal"},
        {with("\"ply\":1", "\"ply\":9"), "\"ply\""},
        {with("\"resign\":\"resign_black\"", "\"resign\":\"won\""), "\"ending\""},
        {with("\"computer\":\"white\"", "\"computer\":\"both\""), "\"computer\""},
        {with("4k3/8", "4k3/9"), "start position"},
        {with("\"baseMs\":180000", "\"baseMs\":0"), "\"clock\""},
        {with("\"book\":false", "\"book\":0"), "\"book\""},
    };
    for (const Case& c : cases) {
        // A new string for each case, so that a reason left by the case before cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(gui::gameFromSave(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << error << " for\n" << c.text;
    }
}

TEST(GameStoreTest, WritesAtomicallyAndKeepsTheTokenPrivate) {
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the store has to create both levels.
    const fs::path dataDir = dir.path / "a" / "b";
    GameStore store(dataDir.string());
    // The mask leaves the nine read, write and execute bits; the owner has all three of theirs and
    // nobody else has any.
    EXPECT_EQ(fs::status(dataDir).permissions() & fs::perms::all, fs::perms::owner_all);
    std::string error;
    ASSERT_TRUE(store.saveCurrent("one", error)) << error;
    // The second save has to replace a file that is already there.
    ASSERT_TRUE(store.saveCurrent("two", error)) << error;
    EXPECT_EQ(fileText(dataDir / "current.json"), "two");
    // A save goes through this second name, and nothing may be left under it once the save is
    // done.
    EXPECT_FALSE(fs::exists(dataDir / "current.json.new"));
    EXPECT_EQ(store.token("0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef");
    // The argument is a proposal that counts while no token is kept. The first call stored its
    // own, so this one gets the stored token back and its f's are dropped.
    EXPECT_EQ(store.token("ffffffffffffffffffffffffffffffff"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(fs::status(dataDir / "token").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Before a port is kept the answer is an empty optional, not 0.
    EXPECT_FALSE(store.lastPort());
    store.keepPort(43210);
    EXPECT_EQ(store.lastPort(), 43210);

    // A folder that is not one cannot be written to: the old save stays.
    fs::create_directory(dataDir / "current.json.new");
    // The folder now standing under the name of the new file makes the write fail before
    // current.json is touched. The reason names the path that failed, and "two" can still be read.
    EXPECT_FALSE(store.saveCurrent("three", error));
    EXPECT_NE(error.find("current.json.new"), std::string::npos) << error;
    EXPECT_EQ(fileText(dataDir / "current.json"), "two");
}

TEST(GameStoreTest, TheDataFolderFollowsTheEnvironment) {
    // A null pointer stands for a variable that is not set and "" for one that is set but empty;
    // the two are tried separately.
    struct Case {
        const char* data;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // The first variable that has a value wins. The program's own is taken as it is, XDG_DATA_HOME
    // gets /zelphyr added, and HOME gets /.local/share/zelphyr. An empty value counts as not set,
    // and with none of the three the result is an empty string.
    const Case cases[] = {
        {"/d", "/x", "/h", "/d"},
        {nullptr, "/x", "/h", "/x/zelphyr"},
        {"", "", "/h", "/h/.local/share/zelphyr"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        auto put = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        put("ZELPHYR_GUI_DATA", c.data);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(gui::dataDirectory(), c.expected);
    }
}

// The session on a store: every change saved, the game resumed, finished games in the library
// and opened from it to look at.
TEST(GameStoreTest, ASessionResumesItsGameAndKeepsFinishedOnes) {
    TempDir dir;
    GameStore store(dir.path.string());
    // Fails the test on any status but 200 and still returns the reply, so the caller's own checks
    // print it too.
    auto send = [](gui::GameSession& s, const std::string& name, const std::string& body) {
        const gui::Reply r = s.handle(name, body);
        EXPECT_EQ(r.status, 200) << name << " " << r.json;
        return r.json;
    };
    // The first round leaves its game after three half-moves and the second starts a new one and
    // plays it to mate. Each session ends with its round, so what is found later has come through
    // the store.
    for (int game = 0; game < 2; game++) {
        gui::GameSession session(&store);
        send(session, "new", R"({"human":"white","clock":{"baseMs":300000,"incrementMs":3000}})");
        // "new" gave Black to the computer; with no computer side the test can move for both
        // colours.
        send(session, "computer", R"({"side":"none"})");
        for (const char* m : {"f2f3", "e7e5", "g2g4"})
            send(session, "move", gui::JsonObject().add("move", m).str());
        if (game == 1)
            send(session, "move", R"({"move":"d8h4"})");  // mate
    }
    {
        gui::GameSession session(&store);
        // Nothing has been sent to this session yet, so the mate and the clock settings it shows
        // were read from the save.
        const std::string snap = session.snapshotJson();
        EXPECT_NE(snap.find("\"state\":\"black_mate\""), std::string::npos) << snap;
        EXPECT_NE(snap.find("\"baseMs\":300000"), std::string::npos) << snap;
        const std::string list = send(session, "library", "{}");
        EXPECT_NE(list.find("\"library\":[{\"index\":0,\"white\":\"Human\",\"black\":\"Human\",\"result\":\"0-1\""),
                  std::string::npos)
            << list;
        // Four half-moves are listed as 2 moves.
        EXPECT_NE(list.find("\"moves\":2}]"), std::string::npos) << list;
        const std::string opened = send(session, "openlibrary", R"({"index":0})");
        EXPECT_NE(opened.find("\"computer\":\"none\""), std::string::npos) << opened;
        // Index 1 does not exist: the game abandoned in the first round was not put in the
        // library.
        EXPECT_EQ(session.handle("openlibrary", R"({"index":1})").status, 404);
    }
    // Opened from the library, the game is not added again.
    std::string error;
    EXPECT_EQ(gui::GameLibrary(store.libraryPath()).list(error).size(), 1u);
    // The tag counts in seconds: 300000 ms and 3000 ms become 300+3.
    EXPECT_NE(fileText(store.libraryPath()).find("[TimeControl \"300+3\"]"), std::string::npos);
}

// Every end a game can have, on the board or off it: shown, written to the library and the
// save, and the same after the program starts again, in the save and in the library.
TEST(GameStoreTest, EveryEndOfAGameIsKeptAsItWas) {
    using Commands = std::vector<std::pair<std::string, std::string>>;
    const std::string twoHumans = R"({"side":"none"})";
    const std::string oneSecond = R"({"clock":{"baseMs":1000,"incrementMs":0}})";
    auto setpos = [](const char* fen) { return gui::JsonObject().add("fen", fen).str(); };
    auto move = [](const char* m) { return gui::JsonObject().add("move", m).str(); };
    // One way for a game to end: the commands that lead there, and the words expected for it in
    // the snapshot, the PGN and the library.
    struct Case {
        const char* state;
        const char* termination;
        const char* ending;  // in the PGN's last comment and in the library's list
        Commands commands;
        int waitMs = 0;  // for a flag to fall
    };
    // In the time cases the side that did not make the last move runs out. White loses to a side
    // with a pawn, but Black's fall is a draw, as White has a lone knight. The repetition claim
    // names the eighth half-move, which would bring the start position for the third time; the
    // fifty-move claim starts from 99 half-moves and names the hundredth. Mate has an empty ending
    // because the last move shows it.
    const Case cases[] = {
        {"time_white",
         "time forfeit",
         "White loses on time",
         {{"setpos", setpos("4k3/4p3/8/8/8/8/8/4K3 b - - 0 1")},
          {"computer", twoHumans},
          {"settings", oneSecond},
          {"move", move("e8d8")}},
         1300},
        {"draw_time",
         "time forfeit",
         "Draw: time out, but no mating material",
         {{"setpos", setpos("4k2q/8/8/8/8/8/8/1N2K3 w - - 0 1")},
          {"computer", twoHumans},
          {"settings", oneSecond},
          {"move", move("b1c3")}},
         1300},
        {"resign_white",
         "normal",
         "White resigns",
         {{"computer", twoHumans}, {"move", move("e2e4")}, {"move", move("e7e5")}, {"resign", "{}"}}},
        {"draw_agree",
         "normal",
         "Draw by agreement",
         {{"computer", twoHumans},
          {"move", R"({"move":"e2e4","offerDraw":true})"},
          {"draw", R"({"action":"accept"})"}}},
        // The claimed move is not played: the board alone does not tell the claim.
        {"draw_rep",
         "normal",
         "Draw claimed by threefold repetition",
         {{"computer", twoHumans},
          {"move", move("g1f3")},
          {"move", move("g8f6")},
          {"move", move("f3g1")},
          {"move", move("f6g8")},
          {"move", move("g1f3")},
          {"move", move("g8f6")},
          {"move", move("f3g1")},
          {"draw", R"({"action":"claim","move":"f6g8"})"}}},
        {"draw_50",
         "normal",
         "Draw claimed by the fifty-move rule",
         {{"setpos", setpos("4k3/8/8/8/8/8/8/R3K3 w - - 99 80")},
          {"computer", twoHumans},
          {"draw", R"({"action":"claim","move":"a1a2"})"}}},
        {"black_mate",
         "normal",
         "",
         {{"computer", twoHumans},
          {"move", move("f2f3")},
          {"move", move("e7e5")},
          {"move", move("g2g4")},
          {"move", move("d8h4")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A new folder for each case, so the library checked below holds this case's game alone.
        TempDir dir;
        GameStore store(dir.path.string());
        auto send = [](gui::GameSession& s, const std::string& name, const std::string& body) {
            const gui::Reply r = s.handle(name, body);
            EXPECT_EQ(r.status, 200) << name << " " << body << " -> " << r.json;
            return parsed(r.json);
        };
        // Kept outside the block to carry what the first session showed to the second.
        std::string message, result;
        {
            gui::GameSession session(&store);
            for (const auto& [name, body] : c.commands)
                send(session, name, body);
            // 1300 ms outlasts the one-second clock; in the cases without a flag the wait is 0.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
            const gui::JsonValue shown = parsed(session.snapshotJson());
            EXPECT_EQ(shown.get("state")->string, c.state);
            message = shown.get("message")->string;
            result = shown.get("result")->string;
            EXPECT_NE(message, "");
            const std::string pgn = send(session, "pgn", "{}").get("pgn")->string;
            EXPECT_NE(pgn.find("[Termination \"" + std::string(c.termination) + "\"]"), std::string::npos) << pgn;
            // The words just before the result, wherever the lines break.
            std::string flat = pgn;
            std::replace(flat.begin(), flat.end(), '\n', ' ');
            // For a resignation by White this is " {White resigns} 0-1", for a mate by Black "
            // 0-1".
            const std::string last = *c.ending ? " {" + std::string(c.ending) + "} " + result : " " + result;
            // The added space is the newline that ends the PGN, turned into a space above.
            EXPECT_TRUE(flat.ends_with(last + " ")) << pgn;
            // A comment stands in the PGN exactly when an ending is expected, so a mate has no
            // brace anywhere.
            EXPECT_EQ(*c.ending == '\0', pgn.find('{') == std::string::npos) << pgn;
        }
        // The program again: the saved game, and the library's copy listed and opened.
        gui::GameSession session(&store);
        const gui::JsonValue resumed = parsed(session.snapshotJson());
        EXPECT_EQ(resumed.get("state")->string, c.state);
        EXPECT_EQ(resumed.get("message")->string, message);
        // send returns a temporary that is gone at the end of the statement, so the member is
        // copied out and not held by reference.
        const gui::JsonValue list = *send(session, "library", "{}").get("library");
        // Stops here on an empty list, before array[0] is read.
        ASSERT_EQ(list.array.size(), 1u);
        EXPECT_EQ(list.array[0].get("result")->string, result);
        EXPECT_EQ(list.array[0].get("ending")->string, c.ending);
        const gui::JsonValue opened = *send(session, "openlibrary", R"({"index":0})").get("snapshot");
        EXPECT_EQ(opened.get("state")->string, c.state);
        EXPECT_EQ(opened.get("message")->string, message);
        EXPECT_EQ(opened.get("result")->string, result);
    }
}

// A rating in the PGN says who played a colour: the computer at one level for all of that
// side's moves, whichever side it plays now.
TEST(GameStoreTest, TheEloTagsNameTheLevelEachSidePlayedAt) {
    // One half-move and who makes it. An empty elo on a computer move means full strength.
    struct Step {
        const char* move;
        bool computer;
        std::optional<int> elo;  // of the computer's move
        bool swapAfter = false;
    };
    struct Case {
        const char* what;
        GuiGame::Side computer;
        std::optional<int> levelNow;
        std::vector<Step> steps;
        // The ratings expected in the PGN; an empty one means that the tag must be missing.
        std::optional<int> white, black;
    };
    // A side gets a rating if the computer made all its moves at one level. After e2e4 by the
    // human and e7e5 by the computer at 1100, a swap leaves Black at 1100 and White without a
    // rating. If play goes on with g1f3 by the computer and b8c6 by the human, both sides are
    // mixed and neither has one. Levels 1100 and 1500 on the same side cancel the rating too.
    const Case cases[] = {
        {"one level all along", GuiGame::Side::BLACK, 1100, {{"e2e4", false, {}}, {"e7e5", true, 1100}}, {}, 1100},
        {"not yet moved: the level it will play at", GuiGame::Side::WHITE, 1300, {}, 1300, {}},
        {"full strength: no rating", GuiGame::Side::BLACK, {}, {{"e2e4", false, {}}, {"e7e5", true, {}}}, {}, {}},
        {"swapped after its move: still Black's rating",
         GuiGame::Side::BLACK,
         1100,
         {{"e2e4", false, {}}, {"e7e5", true, 1100, true}},
         {},
         1100},
        {"swapped and played both sides",
         GuiGame::Side::BLACK,
         1100,
         {{"e2e4", false, {}}, {"e7e5", true, 1100, true}, {"g1f3", true, 1100}, {"b8c6", false, {}}},
         {},
         {}},
        {"two levels",
         GuiGame::Side::BLACK,
         1500,
         {{"e2e4", false, {}}, {"e7e5", true, 1100}, {"d2d4", false, {}}, {"d7d6", true, 1500}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiGame g;
        g.computerSide = c.computer;
        for (const Step& s : c.steps) {
            const std::optional<chess::Move> m = g.findMove(s.move);
            ASSERT_TRUE(m) << s.move;
            if (s.computer)
                g.play({m, std::nullopt}, s.elo, 0);
            else
                g.humanMove(*m, false, 0);
            if (s.swapAfter)
                g.swapSides();
        }
        // Set after the moves, which brought their own levels through play. In the two-level case
        // it is 1500 while the first move was made at 1100.
        g.elo = c.levelNow;
        std::string error;
        const std::optional<GuiGame> back = gui::gameFromSave(gui::savedGameJson(g, 0), error);
        ASSERT_TRUE(back) << error;
        // The game in memory and the one loaded from its save must give the same tags. as_const
        // makes both pointers the same type, which the braced list needs.
        for (const GuiGame* game : {&std::as_const(g), &*back}) {
            const std::string pgn = gui::gamePgn(*game);
            // With a rating the whole tag must match, as in [BlackElo "1100"]. Without one no tag
            // of that name may appear, whatever its value.
            auto tag = [&](const char* name, std::optional<int> elo) {
                const std::string text = std::string("[") + name + " \"";
                if (elo)
                    EXPECT_NE(pgn.find(text + std::to_string(*elo) + "\"]"), std::string::npos) << pgn;
                else
                    EXPECT_EQ(pgn.find(text), std::string::npos) << pgn;
            };
            tag("WhiteElo", c.white);
            tag("BlackElo", c.black);
        }
    }

    // A save from before the levels were kept: the computer's moves were at the level it has now.
    GuiGame g;
    g.humanMove(*g.findMove("e2e4"), false, 0);
    g.play({g.findMove("e7e5"), std::nullopt}, 1200, 0);
    g.elo = 1200;
    const std::string saved = gui::savedGameJson(g, 0);
    // One entry for each half-move: null for the human's e2e4 and 1200 for the computer's e7e5.
    const std::string levels = ",\"levels\":[null,1200]";
    const std::size_t at = saved.find(levels);
    ASSERT_NE(at, std::string::npos) << saved;
    std::string error;
    // Works on a copy, because saved and the place found in it are used again below.
    const std::optional<GuiGame> old = gui::gameFromSave(std::string(saved).erase(at, levels.size()), error);
    ASSERT_TRUE(old) << error;
    EXPECT_NE(gui::gamePgn(*old).find("[BlackElo \"1200\"]"), std::string::npos);
    // Levels that are missing are filled in, but levels of the wrong type refuse the whole save,
    // unlike a bad review, which is dropped.
    EXPECT_FALSE(gui::gameFromSave(std::string(saved).replace(at, levels.size(), ",\"levels\":[null,\"x\"]"), error));
    EXPECT_NE(error.find("\"levels\""), std::string::npos) << error;
}

}  // namespace
