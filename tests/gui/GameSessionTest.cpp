// The graphical front end's game layer, driven in process as the page drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/TextIO.h"
#include "gui/GameSession.h"
#include "gui/Json.h"

using gui::GameSession;
using gui::JsonValue;

namespace {

// Malformed JSON fails the test with the parser's error and the text, yet a default value is
// returned so that the helper itself can finish.
JsonValue parsed(const std::string& json) {
    std::string error;
    std::optional<JsonValue> v = gui::parseJson(json, error);
    EXPECT_TRUE(v) << error << "\n" << json;
    return v ? *v : JsonValue();
}

/** Events a subscriber received, in order. */
struct Recorder {
    // Guards events, since a sink may be called on a search's thread while the test's thread reads
    // the list.
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> events;

    // The returned function holds a pointer to this recorder. It copies both views into strings,
    // because a view is good only as long as the text behind it.
    GameSession::EventSink sink() {
        return [this](std::string_view event, std::string_view json) {
            std::lock_guard<std::mutex> lock(m);
            events.emplace_back(event, json);
        };
    }
    // Hands out parsed copies made under the lock, so a test can look through them while more
    // events come in. A later call parses again and may return more.
    std::vector<JsonValue> of(const std::string& kind) {
        std::lock_guard<std::mutex> lock(m);
        std::vector<JsonValue> ret;
        for (const auto& [event, json] : events)
            if (event == kind)
                ret.push_back(parsed(json));
        return ret;
    }
};

// gtest builds a new fixture for each test, so a test starts with a fresh session and its default
// settings. Within one test the settings and the game carry over from command to command.
struct GameSessionTest : ::testing::Test {
    GameSession session;

    /** Sends a command; expects status, returns the snapshot (or the error reply). */
    JsonValue send(const std::string& name, const std::string& body, int status = 200) {
        const gui::Reply r = session.handle(name, body);
        EXPECT_EQ(r.status, status) << name << " " << body << " -> " << r.json;
        const JsonValue reply = parsed(r.json);
        // The ok field has to tell the same as the status: true for 200, false for a refusal.
        EXPECT_EQ(reply.get("ok")->boolean, status == 200) << r.json;
        // The expected status picks what is returned: a refusal carries an error text in place of
        // a snapshot.
        if (status != 200)
            return reply;
        return *reply.get("snapshot");
    }
    // Sends a command that must be refused with the given status and returns its error text. A
    // reply without that field gives an empty string, which the checks for a non-empty error then
    // catch.
    std::string error(const std::string& name, const std::string& body, int status) {
        const JsonValue reply = send(name, body, status);
        const JsonValue* e = reply.get("error");
        return e != nullptr ? e->string : "";
    }
    JsonValue snapshot() { return parsed(session.snapshotJson()); }
    /** Two people at the board: nothing searches unless asked. */
    void twoHumans() { send("computer", R"({"side":"none"})"); }
    // Waits up to 30 seconds for the searches to end. ASSERT leaves just this helper: a timeout is
    // recorded as a failure, but the calling test goes on to its next line.
    void idle() { ASSERT_TRUE(session.waitUntilIdle(30000)); }
    static std::vector<std::string> strings(const JsonValue& arr) {
        std::vector<std::string> ret;
        for (const JsonValue& v : arr.array)
            ret.push_back(v.string);
        return ret;
    }
    // Lists the moves of the whole record, those taken back included, so its length can exceed the
    // shown ply.
    static std::vector<std::string> sans(const JsonValue& snap) {
        std::vector<std::string> ret;
        for (const JsonValue& m : snap.get("moves")->array)
            ret.push_back(m.get("san")->string);
        return ret;
    }
};

}  // namespace

TEST_F(GameSessionTest, ANewSessionIsTheStartPositionWithTheHumanWhite) {
    const JsonValue s = snapshot();
    EXPECT_EQ(s.get("fen")->string, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(s.get("startFen")->string, s.get("fen")->string);
    EXPECT_EQ(s.get("turn")->string, "w");
    // Sixteen pawn moves and four knight moves.
    EXPECT_EQ(s.get("legal")->array.size(), 20u);
    EXPECT_EQ(s.get("ply")->asInt(), 0);
    // The key is present with a null value rather than left out, so a reader can tell "no move
    // yet" without testing for a missing field.
    EXPECT_EQ(s.get("lastMove")->type, JsonValue::Type::NUL);
    EXPECT_EQ(s.get("state")->string, "alive");
    EXPECT_EQ(s.get("message")->string, "");
    EXPECT_EQ(s.get("result")->string, "*");
    EXPECT_EQ(s.get("computer")->string, "black");
    EXPECT_TRUE(s.get("book")->boolean);
    EXPECT_EQ(s.get("timeMs")->asInt(), 1000);
    EXPECT_FALSE(s.get("thinking")->boolean);
    EXPECT_FALSE(s.get("check")->boolean);
    EXPECT_FALSE(s.get("drawOffer")->boolean);
}

TEST_F(GameSessionTest, TheComputerAnswersAMoveFromItsBook) {
    Recorder rec;
    session.subscribe(rec.sink());
    send("move", R"({"move":"e2e4"})");
    // The reply to the move may come before the computer has answered, so the state is read after
    // the session is idle.
    idle();
    const JsonValue s = snapshot();
    ASSERT_EQ(s.get("moves")->array.size(), 2u);
    const JsonValue& first = s.get("moves")->array[0];
    EXPECT_EQ(first.get("san")->string, "e4");
    EXPECT_EQ(first.get("uci")->string, "e2e4");
    EXPECT_EQ(first.get("number")->asInt(), 1);
    EXPECT_EQ(first.get("color")->string, "w");
    EXPECT_EQ(s.get("moves")->array[1].get("color")->string, "b");
    EXPECT_EQ(s.get("ply")->asInt(), 2);
    EXPECT_EQ(s.get("turn")->string, "w");
    EXPECT_EQ(s.get("lastMove")->string, s.get("moves")->array[1].get("uci")->string);
    // The first event is the snapshot at subscription; generations only grow.
    const std::vector<JsonValue> snaps = rec.of("snapshot");
    // At least the snapshot at subscription (ply 0), one for e2e4 and one for the answer (ply 2).
    // More are allowed, so just the first and the last are looked at.
    ASSERT_GE(snaps.size(), 3u);
    EXPECT_EQ(snaps.front().get("ply")->asInt(), 0);
    EXPECT_EQ(snaps.back().get("ply")->asInt(), 2);
    for (std::size_t i = 1; i < snaps.size(); i++)
        EXPECT_GE(snaps[i].get("generation")->number, snaps[i - 1].get("generation")->number);
}

TEST_F(GameSessionTest, MovesAreReadInCoordinatesOrSan) {
    twoHumans();
    struct Case {
        const char* typed;
        const char* played;
    };
    // The cases form one game and depend on their order: d7d5 and e4 make dxe4 possible, and Ng5
    // needs the knight that the first case put on f3.
    const Case cases[] = {{"Nf3", "g1f3"}, {"d7d5", "d7d5"}, {"e4", "e2e4"}, {"dxe4", "d5e4"}, {"Ng5", "f3g5"}};
    for (const Case& c : cases) {
        const JsonValue s = send("move", gui::JsonObject().add("move", c.typed).str());
        EXPECT_EQ(s.get("lastMove")->string, c.played) << c.typed;
    }
    EXPECT_EQ(error("move", R"({"move":"Nf3"})", 400), "Invalid move: Nf3");  // no black knight gets there
}

TEST_F(GameSessionTest, RefusedRequestsLeaveTheGameAsItWas) {
    // Kept as text and compared as a whole. Because the snapshot carries its generation and
    // sequence number, a refused request may not raise those either.
    const std::string before = session.snapshotJson();
    struct Case {
        const char* name;
        const char* body;
        int status;
        const char* error;
    };
    // Status 400 is for a body that cannot be read or a value that does not fit, 404 for an
    // unknown command name, and 409 for a proper request that the present state rules out. Thus
    // {"ply":1} gets 400, as the record holds no move to go to, while undo gets 409.
    const Case cases[] = {
        {"move", R"({"move":"e2e5"})", 400, "Invalid move: e2e5"},
        {"move", R"({"move":"e7e5"})", 400, "Invalid move: e7e5"},
        {"move", R"({"move":"E2E4"})", 400, "Invalid move: E2E4"},
        {"move", R"({"move":""})", 400, "Invalid move: "},
        {"move", R"({"move":42})", 400, nullptr},
        {"move", R"({"move":"e2e4","offerDraw":"yes"})", 400, nullptr},
        {"move", "{", 400, nullptr},
        {"move", "[\"e2e4\"]", 400, "The request body must be a JSON object"},
        {"move", "{\"move\":\"e2e4\"} x", 400, nullptr},
        {"move", "{\"move\":\"\\ud800\"}", 400, nullptr},
        {"nonsense", "{}", 404, "Unknown command: nonsense"},
        {"", "{}", 404, nullptr},
        {"goto", R"({"ply":1})", 400, nullptr},
        {"goto", R"({"ply":-1})", 400, nullptr},
        {"goto", R"({"ply":"0"})", 400, nullptr},
        {"new", R"({"human":"red"})", 400, nullptr},
        {"computer", R"({"side":"both"})", 400, nullptr},
        {"settings", R"({"timeMs":"fast"})", 400, nullptr},
        {"settings", R"({"book":1})", 400, nullptr},
        {"analyze", R"({"on":true})", 409, "Analysis needs the computer to play neither side"},
        {"analyze", "{}", 400, nullptr},
        {"setpos", R"({"fen":"8/8/8/8/8/8/8/8 w"})", 400, "White must have exactly one king"},
        {"setpos", R"({"fen":"4k3/8/8/8/8/8/8/4K2R w - - x 1"})", 400, "For input string: \"x\""},
        {"setpos", "{}", 400, nullptr},
        {"undo", "{}", 409, "Nothing to undo"},
        {"redo", "{}", 409, "Nothing to redo"},
        {"movenow", "{}", 409, "The computer is not to move"},
        {"draw", R"({"action":"claim"})", 409, "No draw can be claimed"},
        {"draw", R"({"action":"accept"})", 409, "No draw offer to accept"},
        {"draw", R"({"action":"claim","move":"e2e5"})", 400, "Invalid move: e2e5"},
        {"draw", R"({"action":"dance"})", 400, nullptr},
        {"importpgn", R"({"pgn":"1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf8# 1-0"})", 400,
         "Invalid move in the PGN: 4. Qxf8#"},
        {"importpgn", R"({"pgn":"1. e4 {open"})", 400, nullptr},
        {"importpgn", R"({"pgn":"[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n*"})", 400, nullptr},
        {"importpgn", "{}", 400, nullptr},
        {"importpgn", R"({"pgn":" \n\t"})", 400, "No game to import: paste one first"},
    };
    // The cases share one session, so a request that did change something would also upset the
    // comparisons of those after it.
    for (const Case& c : cases) {
        const std::string e = error(c.name, c.body, c.status);
        // A case with nullptr leaves the wording open and asks just for some error text.
        if (c.error != nullptr)
            EXPECT_EQ(e, c.error) << c.name << " " << c.body;
        else
            EXPECT_FALSE(e.empty()) << c.name << " " << c.body;
        EXPECT_EQ(session.snapshotJson(), before) << c.name << " " << c.body;
    }
    // The body may be empty; a command without arguments then runs.
    EXPECT_EQ(session.handle("pgn", "").status, 200);
}

TEST_F(GameSessionTest, SettingsAreClampedAndReachTheNextSearch) {
    // Half the cores but at least one: with a single core the division gives 0 and max raises it
    // to 1.
    EXPECT_EQ(snapshot().get("threads")->asInt(), std::max(1, gui::GuiGame::cores() / 2));
    EXPECT_EQ(snapshot().get("analysisThreads")->asInt(), std::max(1, gui::GuiGame::cores() / 2));
    struct Case {
        const char* body;
        const char* key;
        std::optional<int> value;  // none: null
    };
    // Settings persist from case to case, and the order matters: {"book":false} looks at timeMs,
    // which must still be the 2500 set just before. The limits shown are 100 to 60000 for timeMs
    // and 1 to 5 for lines. Values such as 1e300 and -1e300, far outside the range of an int, must
    // come out clamped like the others.
    const Case cases[] = {{R"({"timeMs":5})", "timeMs", 100},
                          {R"({"timeMs":100000})", "timeMs", 60000},
                          {R"({"timeMs":-1e300})", "timeMs", 100},
                          {R"({"timeMs":2500})", "timeMs", 2500},
                          {R"({"book":false})", "timeMs", 2500},
                          {R"({"lines":3})", "lines", 3},
                          {R"({"lines":9})", "lines", 5},
                          {R"({"lines":0})", "lines", 1},
                          {R"({"elo":1200})", "elo", 1200},
                          {R"({"elo":100})", "elo", 800},
                          {R"({"elo":2000})", "elo", std::nullopt},  // the full engine
                          {R"({"elo":1e300})", "elo", std::nullopt},
                          {R"({"elo":1500})", "elo", 1500},
                          {R"({"elo":null})", "elo", std::nullopt},
                          {R"({"threads":0})", "threads", 1},
                          {R"({"threads":1e9})", "threads", gui::GuiGame::cores()},
                          {R"({"threads":1})", "threads", 1},
                          {R"({"analysisThreads":-4})", "analysisThreads", 1}};
    for (const Case& c : cases) {
        const JsonValue snap = send("settings", c.body);
        const JsonValue* v = snap.get(c.key);
        ASSERT_NE(v, nullptr) << c.body;
        // A JSON null becomes an empty optional, which equals just those cases that have no value.
        EXPECT_EQ(v->type == JsonValue::Type::NUL ? std::nullopt : v->asInt(), c.value) << c.body;
    }
    EXPECT_FALSE(snapshot().get("book")->boolean);
    // The first nine characters, "Expected ", are compared; what is expected is left to the
    // message.
    EXPECT_EQ(error("settings", R"({"elo":"strong"})", 400).substr(0, 9), "Expected ");
    EXPECT_EQ(error("settings", R"({"lines":true})", 400).substr(0, 9), "Expected ");

    // The computer plays at its level, and the game's PGN gives it as the side's rating.
    send("settings", R"({"elo":1100,"timeMs":200})");
    // The book is still off from the cases above, so the reply to a2a3 comes from a search at the
    // chosen level.
    send("move", R"({"move":"a2a3"})");
    idle();
    EXPECT_EQ(snapshot().get("ply")->asInt(), 2);
    const std::string pgn = parsed(session.handle("pgn", "{}").json).get("pgn")->string;
    EXPECT_NE(pgn.find("[BlackElo \"1100\"]"), std::string::npos) << pgn;
    // White is the human here and has no rating to give, so that tag must be missing altogether.
    EXPECT_EQ(pgn.find("[WhiteElo"), std::string::npos) << pgn;
}

TEST_F(GameSessionTest, AnAnalysisShowsTheLinesAskedForBestFirst) {
    Recorder rec;
    session.subscribe(rec.sink());
    twoHumans();
    send("analyze", R"({"on":true})");
    // The generation after this change separates reports made with three lines from those of the
    // analysis that was already running with the former setting.
    const std::int64_t generation = *send("settings", R"({"lines":3})").get("generation")->asInt();
    std::vector<JsonValue> lines;
    // An analysis has no end to wait for, so the reports are polled, 500 times 10 ms or about five
    // seconds. Reports from depth 4 on count, and when several fit, the newest one is kept.
    for (int i = 0; i < 500 && lines.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const JsonValue& t : rec.of("thinking"))
            if (t.get("generation")->asInt() >= generation && t.get("lines") && t.get("depth")->asInt() >= 4)
                lines = t.get("lines")->array;
    }
    // An ASSERT, as the loop and the comparisons below make sense just for a full set of lines.
    ASSERT_EQ(lines.size(), 3u);
    std::set<std::string> firstMoves;
    for (std::size_t i = 0; i < lines.size(); i++) {
        ASSERT_FALSE(lines[i].get("pv")->array.empty());
        firstMoves.insert(lines[i].get("pv")->array[0].string);
        if (i > 0) {  // White to move: best first from White's side
            EXPECT_LE(lines[i].get("score")->get("cp")->number, lines[i - 1].get("score")->get("cp")->number);
        }
    }
    // A set drops repeats, so three entries mean that the lines start with three different moves.
    EXPECT_EQ(firstMoves.size(), 3u);
    send("analyze", R"({"on":false})");
}

TEST_F(GameSessionTest, ThinkingIsReportedFromWhitesSideWithThePvInSan) {
    Recorder rec;
    session.subscribe(rec.sink());
    send("settings", R"({"timeMs":400,"book":false})");
    // Black to move with a knight down: the human takes White, the computer Black.
    const JsonValue s = send("setpos", R"({"fen":"4k3/pppp4/8/8/8/8/PPPP4/1N2K3 b - - 0 1"})");
    EXPECT_EQ(s.get("computer")->string, "white");
    send("swap", "{}");  // the computer plays Black now and is to move
    idle();
    const std::vector<JsonValue> thinking = rec.of("thinking");
    ASSERT_FALSE(thinking.empty());
    bool sawFinal = false;
    for (const JsonValue& t : thinking) {
        // A mate score would come under another key, and the pointer is read on the next line, so
        // the test has to stop here without it.
        ASSERT_NE(t.get("score")->get("cp"), nullptr) << "no mate here";
        // White is a knight up, so the score must be clearly positive although Black is the side
        // searching. Given from the mover's side it would be negative.
        EXPECT_GT(t.get("score")->get("cp")->number, 200);
        const std::vector<std::string> pv = strings(*t.get("pv"));
        ASSERT_FALSE(pv.empty());
        // The same line is sent in two notations, and the page can pair them by index only if both
        // have one entry per move.
        EXPECT_EQ(pv.size(), t.get("pvUci")->array.size());
        EXPECT_GT(t.get("depth")->number, 0);
        EXPECT_GE(t.get("nodes")->number, 0);
        // Collected over the reports: one flagged as final is enough, wherever it comes.
        sawFinal = sawFinal || t.get("final")->boolean;
    }
    EXPECT_TRUE(sawFinal);
    // The computer's move was played on the position set up, whose record began at ply 0.
    EXPECT_EQ(snapshot().get("ply")->asInt(), 1);
    EXPECT_FALSE(snapshot().get("thinking")->boolean);

    // Each kind of event numbered in the order it was sent; a snapshot asked for carries the
    // number of the last one published, whose state it shows.
    const std::vector<JsonValue> snaps = rec.of("snapshot");
    // Snapshots and reports are checked as two separate lists. The comparison is strict, so two
    // events of one kind may not share a number.
    for (const std::vector<JsonValue>* events : {&snaps, &thinking})
        for (std::size_t i = 1; i < events->size(); i++)
            EXPECT_GT((*events)[i].get("seq")->number, (*events)[i - 1].get("seq")->number);
    EXPECT_EQ(snapshot().get("seq")->number, snaps.back().get("seq")->number);
    // The snapshot with the played move comes after the last report of the search that found it.
    EXPECT_GT(snaps.back().get("seq")->number, thinking.back().get("seq")->number);
}

TEST_F(GameSessionTest, AMateForBlackIsANegativeMateScore) {
    Recorder rec;
    session.subscribe(rec.sink());
    send("settings", R"({"timeMs":2000,"book":false})");
    // Black mates at once with ...Rb1#.
    send("setpos", R"({"fen":"1r4k1/8/8/8/8/8/5PPP/6K1 b - - 0 1"})");
    send("swap", "{}");
    idle();
    const std::vector<JsonValue> thinking = rec.of("thinking");
    ASSERT_FALSE(thinking.empty());
    ASSERT_NE(thinking.back().get("score")->get("mate"), nullptr);
    // One move to mate, negative because Black gives it; seen from the side that moves it would be
    // 1.
    EXPECT_EQ(thinking.back().get("score")->get("mate")->asInt(), -1);
    EXPECT_EQ(thinking.back().get("pv")->array[0].string, "Rb1#");
    const JsonValue s = snapshot();
    EXPECT_EQ(s.get("state")->string, "black_mate");
    EXPECT_EQ(s.get("message")->string, "Game over, black mates!");
    EXPECT_EQ(s.get("result")->string, "0-1");
    // A finished game offers no moves, and the mated king is still reported in check.
    EXPECT_TRUE(s.get("legal")->array.empty());
    EXPECT_TRUE(s.get("check")->boolean);
}

TEST_F(GameSessionTest, AChangeDuringASearchStopsItAndDropsItsAnswer) {
    // With a minute per move and no book, the computer is still searching when the command of a
    // case arrives.
    send("settings", R"({"timeMs":60000,"book":false})");
    struct Case {
        const char* name;
        const char* body;
        int ply;  // after the command; a stale answer would add one
        int moves;
    };
    // Undo shows ply 0 but keeps e2e4 in the record, hence one move; new and setpos empty it.
    // After setpos with Black to move the human has Black, so no new search starts there either.
    const Case cases[] = {
        {"undo", "{}", 0, 1},
        {"computer", R"({"side":"none"})", 1, 1},  // Black to move: a stale Black move would be legal
        {"new", R"({"human":"white"})", 0, 0},
        {"setpos", R"({"fen":"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"})", 0, 0},
        {"resign", "{}", 1, 1},
    };
    for (const Case& c : cases) {
        // Restores the human to White, since earlier cases take the computer off the board or
        // change its side. The long time limit stays in force.
        send("new", R"({"human":"white"})");
        send("move", R"({"move":"e2e4"})");
        EXPECT_TRUE(snapshot().get("thinking")->boolean) << c.name;
        const JsonValue s = send(c.name, c.body);
        EXPECT_FALSE(s.get("thinking")->boolean) << c.name;
        idle();
        // Leaves an answer that was not dropped 50 ms to reach the record before it is looked at.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const JsonValue after = snapshot();
        EXPECT_EQ(after.get("ply")->asInt(), c.ply) << c.name;
        EXPECT_EQ(after.get("moves")->array.size(), std::size_t(c.moves)) << c.name;
        // An unchanged generation shows that nothing altered the state after the command had
        // replied, which ply and move count alone might hide.
        EXPECT_EQ(after.get("generation")->number, s.get("generation")->number) << c.name;
    }
    // Left by the last case. Black was to move after e2e4, yet White is the one who resigned:
    // against the computer the resignation is the human's.
    EXPECT_EQ(snapshot().get("state")->string, "resign_white");
    EXPECT_EQ(snapshot().get("result")->string, "0-1");
}

TEST_F(GameSessionTest, ATakeBackRightAfterTheComputerStartsEndsItsSearchAtOnce) {
    send("settings", R"({"timeMs":60000,"book":false})");
    // The take-back comes as soon as the search is started, often before its thread has begun:
    // a stop lost there would leave the search its whole minute.
    for (int i = 0; i < 200; i++) {
        // From the second round on, the undone e2e4 is still in the record, and truncate allows a
        // move in front of it.
        ASSERT_TRUE(send("move", R"({"move":"e2e4","truncate":true})").get("thinking")->boolean) << i;
        const auto start = std::chrono::steady_clock::now();
        const JsonValue s = send("undo", "{}");
        // Ten seconds are far below the search's minute, so a lost stop is noticed, yet leave room
        // for a slow machine.
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << i;
        ASSERT_EQ(s.get("ply")->asInt(), 0) << i;
        ASSERT_FALSE(s.get("thinking")->boolean) << i;
    }
    // A wait of 0 ms only asks: after the last undo no search may be left running.
    EXPECT_TRUE(session.waitUntilIdle(0));
}

TEST_F(GameSessionTest, MoveNowPlaysTheBestMoveSoFar) {
    send("settings", R"({"timeMs":60000,"book":false})");
    send("move", R"({"move":"e2e4"})");
    // The reply itself already holds the computer's move, so ply 2 is expected without waiting for
    // the session to be idle.
    const JsonValue s = send("movenow", "{}");
    EXPECT_EQ(s.get("ply")->asInt(), 2);
    EXPECT_FALSE(s.get("thinking")->boolean);
    // The moves in the reply must be those of the new position, where the human is to move, and
    // not an empty list left from the computer's turn.
    EXPECT_EQ(s.get("legal")->array.size(), snapshot().get("legal")->array.size());
    EXPECT_FALSE(s.get("legal")->array.empty());
}

TEST_F(GameSessionTest, UndoRedoAndGotoWalkTheRecord) {
    send("settings", R"({"book":false,"timeMs":100})");
    send("move", R"({"move":"e2e4"})");
    idle();
    send("move", R"({"move":"d2d4"})");
    idle();
    // Two moves by the human and two answers, the basis for the ply numbers below.
    ASSERT_EQ(snapshot().get("ply")->asInt(), 4);
    // Against the computer undo goes back to the human's previous turn.
    JsonValue s = send("undo", "{}");
    EXPECT_EQ(s.get("ply")->asInt(), 2);
    // Undo moves the shown position and keeps the later moves for redo.
    EXPECT_EQ(s.get("moves")->array.size(), 4u);
    EXPECT_FALSE(s.get("thinking")->boolean);
    s = send("goto", R"({"ply":0})");
    EXPECT_EQ(s.get("ply")->asInt(), 0);
    EXPECT_EQ(s.get("fen")->string, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Reviewing: the computer to move waits while moves can be redone.
    s = send("goto", R"({"ply":1})");
    EXPECT_FALSE(s.get("thinking")->boolean);
    // Ply 1 is the computer's turn, so the human is offered no moves although nothing is being
    // searched.
    EXPECT_TRUE(s.get("legal")->array.empty());
    s = send("redo", "{}");
    EXPECT_EQ(s.get("ply")->asInt(), 2);
    s = send("goto", R"({"ply":4})");
    EXPECT_EQ(s.get("ply")->asInt(), 4);
    // Ply 4 is the end of the record, so nothing is left to redo.
    EXPECT_EQ(error("redo", "{}", 409), "Nothing to redo");

    twoHumans();
    s = send("undo", "{}");
    EXPECT_EQ(s.get("ply")->asInt(), 3);  // one ply with two people at the board
    // A move before the end replaces the rest only when the request says so.
    EXPECT_EQ(
        error("move", R"({"move":"a7a6"})", 409),
        "A move here would replace the 1 later move of the game: confirm with \"truncate\":true to start a new line");
    // The refused move has not cut the record: the taken-back fourth move is still there.
    EXPECT_EQ(snapshot().get("moves")->array.size(), 4u);
    s = send("move", R"({"move":"a7a6","truncate":true})");
    // Three moves kept and the new one make four again, so the count alone proves nothing; the
    // last move's text on the next line does.
    EXPECT_EQ(s.get("moves")->array.size(), 4u);  // the taken-back move is gone
    EXPECT_EQ(sans(s).back(), "a6");
}

TEST_F(GameSessionTest, DrawClaimsOffersAndResignation) {
    twoHumans();
    // Both knights go out and back. The start position stands at plies 0 and 4, and ply 8 would be
    // its third occurrence, so after these seven moves no position has occurred more than twice.
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}) {
        const JsonValue s = send("move", std::string(R"({"move":")") + m + "\"}");
        EXPECT_FALSE(s.get("claim")->get("repetition")->boolean) << m;
    }
    // The claim with the move that repeats the start position a third time; the move is not played.
    JsonValue s = send("draw", R"({"action":"claim","move":"f6g8"})");
    EXPECT_EQ(s.get("state")->string, "draw_rep");
    EXPECT_EQ(s.get("message")->string, "Game over, draw by repetition!");
    EXPECT_EQ(s.get("result")->string, "1/2-1/2");
    EXPECT_EQ(s.get("ply")->asInt(), 7);
    EXPECT_TRUE(s.get("legal")->array.empty());
    EXPECT_EQ(error("move", R"({"move":"f6g8"})", 409), "The game is over");
    // Undo also lifts the draw. It goes back one ply to 6, where White plays Ng1 again; with
    // Black's Ng8 the third occurrence is on the board and can be claimed without naming a move.
    send("undo", "{}");
    s = send("move", R"({"move":"f3g1","truncate":true})");
    s = send("move", R"({"move":"f6g8"})");
    EXPECT_TRUE(s.get("claim")->get("repetition")->boolean);
    EXPECT_EQ(send("draw", R"({"action":"claim"})").get("state")->string, "draw_rep");

    send("setpos", R"({"fen":"4k3/8/8/8/8/8/4P3/4K1N1 w - - 99 80"})");
    // The clock is at 99 of the 100 half-moves needed, so a claim without a move does not hold
    // yet.
    EXPECT_FALSE(snapshot().get("claim")->get("fifty")->boolean);
    // A pawn move sets the clock back to 0, so this claim fails, while the knight move on the next
    // line brings it to 100.
    EXPECT_EQ(error("draw", R"({"action":"claim","move":"e2e4"})", 409), "No draw can be claimed");
    EXPECT_EQ(send("draw", R"({"action":"claim","move":"g1f3"})").get("state")->string, "draw_50");

    send("new", "{}");
    twoHumans();
    s = send("move", R"({"move":"e2e4","offerDraw":true})");
    EXPECT_TRUE(s.get("drawOffer")->boolean);
    EXPECT_EQ(sans(s), std::vector<std::string>{"e4"});
    EXPECT_TRUE(s.get("moves")->array[0].get("drawOffer")->boolean);
    s = send("draw", R"({"action":"accept"})");
    EXPECT_EQ(s.get("state")->string, "draw_agree");
    EXPECT_EQ(s.get("message")->string, "Game over, draw by agreement!");

    // Takes back e2e4 and with it the agreed draw, so the game is open again at ply 0 with White
    // to move.
    send("undo", "{}");
    s = send("resign", "{}");  // with two people, the side to move
    EXPECT_EQ(s.get("state")->string, "resign_white");
    EXPECT_EQ(error("resign", "{}", 409), "The game is over");
}

TEST_F(GameSessionTest, TheComputerClaimsADrawWhenItSeesNoAdvantage) {
    send("settings", R"({"timeMs":200,"book":false})");
    // A knight against a rook, clock at 99: the computer's quiet move reaches the fifty moves.
    send("setpos", R"({"fen":"4k2r/8/8/8/8/8/8/1N2K3 w - - 99 80"})");
    send("swap", "{}");  // the computer takes White, to move
    idle();
    const JsonValue s = snapshot();
    EXPECT_EQ(s.get("state")->string, "draw_50");
    EXPECT_EQ(s.get("ply")->asInt(), 0);  // the claimed move is not played
}

TEST_F(GameSessionTest, TheComputersMoveAfterAnOfferShowsItDeclined) {
    send("move", R"({"move":"e2e4","offerDraw":true})");
    idle();
    const JsonValue s = snapshot();
    ASSERT_EQ(s.get("moves")->array.size(), 2u);
    EXPECT_TRUE(s.get("moves")->array[0].get("drawOffer")->boolean);
    // The field is missing for a move without an offer, so the test looks for a null pointer and
    // not for false.
    EXPECT_EQ(s.get("moves")->array[1].get("drawOffer"), nullptr);
    // Declining ends nothing: the game just goes on after the computer's move.
    EXPECT_EQ(s.get("state")->string, "alive");
}

TEST_F(GameSessionTest, PgnExportAndImport) {
    twoHumans();
    send("setpos", R"({"fen":"4k3/P7/8/8/8/8/8/4K3 w - - 0 1"})");
    // The promotion piece is a lower-case letter behind the two squares; the record shows the same
    // move as a8=Q+.
    JsonValue s = send("move", R"({"move":"a7a8q"})");
    EXPECT_EQ(sans(s), std::vector<std::string>{"a8=Q+"});
    const gui::Reply r = session.handle("pgn", "{}");
    ASSERT_EQ(r.status, 200);
    const std::string pgn = parsed(r.json).get("pgn")->string;
    // The seven standard tags are followed by SetUp and FEN, which a reader needs because this
    // game does not begin from the usual start position.
    for (const char* tag : {"[Event ", "[Site ", "[Date ", "[Round ", "[White \"Human\"]", "[Black \"Human\"]",
                            "[Result \"*\"]", "[SetUp \"1\"]", "[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]"})
        EXPECT_NE(pgn.find(tag), std::string::npos) << tag << "\n" << pgn;
    // The movetext ends with the same result as the Result tag, here * for a game still going on.
    EXPECT_TRUE(pgn.ends_with("\n\n1. a8=Q+ *\n")) << pgn;

    const std::string game =
        "[Event \"Club\"]\n[White \"Ann\"]\n[Black \"Bo\"]\n[Result \"1-0\"]\n\n"
        "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    s = send("importpgn", gui::JsonObject().add("pgn", game).str());
    EXPECT_EQ(sans(s), (std::vector<std::string>{"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7#"}));
    // The state comes from replaying the moves to the mate on f7, which agrees with the 1-0 in the
    // text.
    EXPECT_EQ(s.get("state")->string, "white_mate");
    const std::string back = parsed(session.handle("pgn", "{}").json).get("pgn")->string;
    // The imported names must survive the export instead of being replaced by "Human" or the
    // engine's name.
    for (const char* tag : {"[Event \"Club\"]", "[White \"Ann\"]", "[Black \"Bo\"]", "[Result \"1-0\"]"})
        EXPECT_NE(back.find(tag), std::string::npos) << tag << "\n" << back;
    // This game began from the usual start position, so no SetUp tag may remain from the position
    // set up earlier in the test.
    EXPECT_EQ(back.find("[SetUp"), std::string::npos);
    EXPECT_TRUE(back.ends_with("\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n")) << back;
}

TEST_F(GameSessionTest, AnalysisRunsOnlyWithTheComputerOffTheBoard) {
    Recorder rec;
    session.subscribe(rec.sink());
    twoHumans();
    JsonValue s = send("analyze", R"({"on":true})");
    EXPECT_TRUE(s.get("analyzing")->boolean);
    // Analysis has a flag of its own; thinking stands for the computer looking for its own move.
    EXPECT_FALSE(s.get("thinking")->boolean);
    EXPECT_FALSE(s.get("legal")->array.empty());  // the humans still move
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Analysis does not end by itself, so the session is still busy after 300 ms.
    EXPECT_FALSE(session.waitUntilIdle(0));
    EXPECT_FALSE(rec.of("thinking").empty());
    // A move restarts it on the new position.
    s = send("move", R"({"move":"e2e4"})");
    EXPECT_EQ(s.get("ply")->asInt(), 1);
    EXPECT_FALSE(session.waitUntilIdle(0));
    // The computer taking a side ends the analysis.
    s = send("computer", R"({"side":"white"})");
    EXPECT_FALSE(s.get("analyzing")->boolean);
    // Black is to move after e2e4 and the computer has White, so with the analysis ended nothing
    // is left to search.
    idle();
    // Switching off an analysis that is not running is accepted even with the computer at the
    // board; switching one on there is refused with 409.
    s = send("analyze", R"({"on":false})", 200);
    EXPECT_FALSE(s.get("analyzing")->boolean);
}

TEST_F(GameSessionTest, TheSnapshotNamesTheOpeningOfTheShownPosition) {
    twoHumans();
    EXPECT_EQ(snapshot().get("opening")->type, JsonValue::Type::NUL);
    JsonValue s;
    for (const char* san : {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"})
        s = send("move", gui::JsonObject().add("move", san).str());
    // 3...a6 is off the list: the game is still in the Ruy Lopez.
    EXPECT_EQ(s.get("opening")->get("eco")->string, "C60");
    EXPECT_EQ(s.get("opening")->get("name")->string, "Ruy Lopez (Spanish opening)");
    // The name follows the shown position, here after 1. e4 e5, and not the end of the record,
    // which still holds all six moves.
    s = send("goto", R"({"ply":2})");
    EXPECT_EQ(s.get("opening")->get("name")->string, "King's pawn game");
    s = send("goto", R"({"ply":0})");
    EXPECT_EQ(s.get("opening")->type, JsonValue::Type::NUL);
}

// A mate in one is found at once: its report must not reach the page before the snapshot of
// the position it is for, which the page would then not show.
TEST_F(GameSessionTest, AReportComesAfterTheSnapshotOfItsPosition) {
    Recorder rec;
    const int page = session.subscribe(rec.sink());
    twoHumans();
    send("setpos", R"({"fen":"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"})");
    // Takes the computer off the board again after setpos, since analyze is refused with 409 while
    // it plays a side.
    twoHumans();
    const std::int64_t generation = std::int64_t(send("analyze", R"({"on":true})").get("generation")->number);
    for (int i = 0; i < 500 && rec.of("thinking").empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session.unsubscribe(page);  // the analysis goes on after the recorder is gone
    bool snapshotSeen = false;
    int reports = 0;
    // Read without the recorder's lock, which relies on no sink call coming after unsubscribe.
    // Events of other generations belong to earlier positions and are skipped.
    for (const auto& [event, json] : rec.events) {
        const JsonValue v = parsed(json);
        if (v.get("generation")->number != double(generation))
            continue;
        if (event == "snapshot")
            snapshotSeen = true;
        if (event != "thinking")
            continue;
        reports++;
        EXPECT_TRUE(snapshotSeen) << json;
        EXPECT_EQ(v.get("pv")->array.at(0).string, "Ra8#");
        EXPECT_EQ(v.get("score")->get("mate")->asInt(), 1);
    }
    // Without this the test would pass when no report came at all.
    EXPECT_GT(reports, 0);
}

TEST_F(GameSessionTest, AnalysisWaitsWhileNoPageIsOpen) {
    Recorder rec;
    const int page = session.subscribe(rec.sink());
    twoHumans();
    send("analyze", R"({"on":true})");
    EXPECT_TRUE(session.searchRuns());
    session.unsubscribe(page);
    // Waits half a second beyond the grace period, which lets a page go away and come back without
    // interrupting the search.
    std::this_thread::sleep_for(std::chrono::milliseconds(GameSession::NO_PAGE_GRACE_MS + 500));
    EXPECT_FALSE(session.searchRuns());
    // A change meanwhile does not start it either; the next page does.
    send("move", R"({"move":"e2e4"})");
    EXPECT_FALSE(session.searchRuns());
    const int again = session.subscribe(rec.sink());
    // The search need not have started when subscribe returns, so it is given up to about two
    // seconds.
    for (int i = 0; i < 200 && !session.searchRuns(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(session.searchRuns());
    // The wait for a page was a pause: the analysis stayed switched on throughout, and no second
    // analyze command was sent.
    EXPECT_TRUE(snapshot().get("analyzing")->boolean);
    // The search is running at this point and rec is destroyed at the end of the test, before the
    // session, so its sink has to be taken off first.
    session.unsubscribe(again);
}

TEST_F(GameSessionTest, ClocksRunForTheMoverAndTheFlagEndsTheGame) {
    twoHumans();
    JsonValue s = send("settings", R"({"clock":{"baseMs":60000,"incrementMs":2000}})");
    EXPECT_EQ(s.get("clock")->get("white")->asInt(), 60000);
    EXPECT_EQ(s.get("clock")->get("running")->type, JsonValue::Type::NUL);  // White's first move is free
    s = send("move", R"({"move":"e2e4"})");
    // The increment is credited although the first move cost no time: 60000 + 2000 = 62000.
    EXPECT_EQ(s.get("clock")->get("white")->asInt(), 62000);
    EXPECT_EQ(s.get("clock")->get("running")->string, "b");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s = send("move", R"({"move":"e7e5"})");
    // Black used at least 200 ms and then got the increment: 60000 - 200 + 2000 = 61800 at most.
    // The upper bound leaves 50 ms for rounding, and the lower one shows that the increment was
    // added.
    EXPECT_LT(s.get("clock")->get("black")->number, 61850);
    EXPECT_GT(s.get("clock")->get("black")->number, 60000);
    EXPECT_EQ(s.get("clock")->get("running")->string, "w");
    EXPECT_EQ(error("settings", R"({"clock":{"baseMs":1000}})", 409),
              "The time control is chosen before the first move: start a new game with it");
    const std::string pgn = parsed(session.handle("pgn", "{}").json).get("pgn")->string;
    // The tag counts in seconds: 60000 ms and 2000 ms become 60+2.
    EXPECT_NE(pgn.find("[TimeControl \"60+2\"]"), std::string::npos) << pgn;

    // Black's time runs out: White wins unless it has nothing to mate with.
    struct Case {
        const char* fen;
        const char* move;
        const char* state;
        const char* result;
    };
    // In the first case White has a pawn, which may still lead to mate, so Black's flag loses. In
    // the second White has a lone knight, and the game is drawn although Black ran out of time.
    for (const Case& c : {Case{"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e1d1", "time_black", "1-0"},
                          Case{"4k2q/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", "draw_time", "1/2-1/2"}}) {
        send("setpos", gui::JsonObject().add("fen", c.fen).str());
        twoHumans();
        send("settings", R"({"clock":{"baseMs":1000,"incrementMs":0}})");
        send("move", gui::JsonObject().add("move", c.move).str());
        // White's first move is free, so from here Black's 1000 ms run and are used up 300 ms
        // before the wait ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        // No command was sent since the move: the snapshot must show the fallen flag by itself.
        s = snapshot();
        EXPECT_EQ(s.get("state")->string, c.state) << c.fen;
        EXPECT_EQ(s.get("result")->string, c.result) << c.fen;
        // The clock stops at 0 and does not go negative for the time passed since.
        EXPECT_EQ(s.get("clock")->get("black")->asInt(), 0);
        EXPECT_EQ(error("move", R"({"move":"e8d8"})", 409), "The game is over");
    }
    EXPECT_NE(error("new", R"({"clock":{"baseMs":10}})", 400).find("Expected \"clock\""), std::string::npos);
}

// The tags name who played each side, not who plays it now; the export holds the whole game
// with its result while an earlier move is shown.
TEST_F(GameSessionTest, ThePgnNamesWhoPlayedAndHoldsTheWholeGame) {
    send("settings", R"({"book":false,"timeMs":100})");
    send("move", R"({"move":"e2e4"})");
    idle();
    // From here people play both sides, so Black's first move is the computer's and its second a
    // human's. That is why the Black tag below names both.
    twoHumans();
    send("move", R"({"move":"d2d4"})");
    send("move", R"({"move":"a7a6"})");
    // Four plies are played and White is to move, so with two people it is White who resigns.
    send("resign", "{}");
    send("goto", R"({"ply":1})");
    const std::string pgn = parsed(session.handle("pgn", "{}").json).get("pgn")->string;
    EXPECT_NE(pgn.find("[White \"Human\"]"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[Black \"Human and Zelphyr "), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[Result \"0-1\"]"), std::string::npos) << pgn;
    // The match begins at move 2 because the computer's first reply is not fixed. The later moves
    // and the resignation must be there although ply 1 is shown.
    EXPECT_NE(pgn.find(" 2. d4 a6 {White resigns} 0-1\n"), std::string::npos) << pgn;
    // Back at the end, the game is still resigned.
    EXPECT_EQ(send("goto", R"({"ply":4})").get("state")->string, "resign_white");
}

namespace {
// Seven plies, and so eight positions counting the start. The sixth ply, 3... Nf6, is the mistake
// that allows the mate on f7.
const char* const scholarsMate = "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0";

// Finds the mark for the move that led to the given ply, where 1 is White's first move; null means
// that the move was not marked. The pointer leads into snap, so it is good only while that value
// lives and is not assigned to.
const JsonValue* markOf(const JsonValue& snap, int ply) {
    for (const JsonValue& m : snap.get("review")->get("marks")->array)
        if (m.get("ply")->asInt() == ply)
            return &m;
    return nullptr;
}
}  // namespace

TEST_F(GameSessionTest, AReviewScoresEveryPositionAndMarksTheBlunder) {
    // Without a move in the record there is nothing to review, which is a matter of state and gets
    // 409; the unknown action after it gets 400.
    EXPECT_EQ(error("review", R"({"action":"start"})", 409), "No moves to review");
    EXPECT_EQ(error("review", R"({"action":"go"})", 400).substr(0, 9), "Expected ");
    send("importpgn", gui::JsonObject().add("pgn", scholarsMate).str());
    JsonValue s = send("review", R"({"action":"start","timeMs":50})");
    EXPECT_TRUE(s.get("review")->get("running")->boolean);
    // The start position and one after each of the seven plies.
    EXPECT_EQ(s.get("review")->get("total")->asInt(), 8);
    idle();
    s = snapshot();
    // Refers into s and so must not be used once s is assigned again below.
    const JsonValue& review = *s.get("review");
    EXPECT_FALSE(review.get("running")->boolean);
    EXPECT_TRUE(review.get("complete")->boolean);
    ASSERT_EQ(review.get("positions")->array.size(), 8u);
    for (const JsonValue& p : review.get("positions")->array)
        EXPECT_EQ(p.type, JsonValue::Type::OBJECT);
    // Before 4. Qxf7# White mates in one; after it Black is mated.
    EXPECT_EQ(review.get("positions")->array[6].get("score")->get("mate")->asInt(), 1);
    // Index 6 is the position after six plies, where White is to move and has the mate.
    EXPECT_EQ(review.get("positions")->array[6].get("best")->string, "Qxf7#");
    EXPECT_EQ(review.get("positions")->array[7].get("w")->asInt(), 1000);
    const JsonValue* nf6 = markOf(s, 6);
    ASSERT_NE(nf6, nullptr) << session.snapshotJson();
    EXPECT_EQ(nf6->get("quality")->string, "blunder");
    // A marked move comes with a better one, which therefore cannot be the move played.
    EXPECT_NE(nf6->get("best")->string, "Nf6");
    EXPECT_EQ(markOf(s, 7), nullptr);  // the mate itself
    EXPECT_EQ(error("review", R"({"action":"start"})", 409), "The game is already reviewed");

    // Looking back keeps it; another game drops it.
    s = send("goto", R"({"ply":3})");
    EXPECT_TRUE(s.get("review")->get("complete")->boolean);
    s = send("new", "{}");
    EXPECT_EQ(s.get("review")->get("total")->asInt(), 0);
}

TEST_F(GameSessionTest, AStoppedReviewKeepsWhatItFoundAndGoesOnFromThere) {
    send("importpgn", gui::JsonObject().add("pgn", scholarsMate).str());
    send("review", R"({"action":"start","timeMs":300})");
    // With up to 300 ms for a position, 400 ms allow at least one search but not the whole game,
    // so the stop falls in the middle.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    JsonValue s = send("review", R"({"action":"stop"})");
    idle();
    const int searched = *s.get("review")->get("searched")->asInt();
    EXPECT_FALSE(s.get("review")->get("running")->boolean);
    EXPECT_GE(searched, 2);  // the mated end and at least one search
    EXPECT_LT(searched, 8);
    s = send("review", R"({"action":"start","timeMs":50})");
    // The count goes on from the kept results instead of starting at 0. The new time of 50 ms
    // applies to the searches still to be made.
    EXPECT_EQ(s.get("review")->get("searched")->asInt(), searched);
    idle();
    EXPECT_TRUE(snapshot().get("review")->get("complete")->boolean);
}

TEST_F(GameSessionTest, AHintIsTheBestMoveOfTheShownPositionAndIsNotPlayed) {
    // Black's king is shut in by its own pawns, so Ra8# is the one move that a correct hint can
    // name.
    send("setpos", R"({"fen":"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"})");
    JsonValue s = send("hint", "{}");
    EXPECT_TRUE(s.get("hinting")->boolean);
    idle();
    s = snapshot();
    EXPECT_FALSE(s.get("hinting")->boolean);
    ASSERT_EQ(s.get("hint")->type, JsonValue::Type::OBJECT) << session.snapshotJson();
    EXPECT_EQ(s.get("hint")->get("uci")->string, "a1a8");
    EXPECT_EQ(s.get("hint")->get("san")->string, "Ra8#");
    EXPECT_EQ(s.get("ply")->asInt(), 0);
    // Gone with the next move; none for the computer's turn or a finished game.
    s = send("move", R"({"move":"a1a2"})");
    EXPECT_EQ(s.get("hint")->type, JsonValue::Type::NUL);
    EXPECT_EQ(error("hint", "{}", 409), "It is the computer's move");
    idle();
    send("setpos", R"({"fen":"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"})");
    send("move", R"({"move":"a1a8"})");
    // Black, the computer's side, would be next after the mate, but the end of the game is
    // reported ahead of whose move it is.
    EXPECT_EQ(error("hint", "{}", 409), "The game is over");
}

TEST_F(GameSessionTest, AHintDuringAnalysisLetsTheAnalysisGoOn) {
    Recorder rec;
    session.subscribe(rec.sink());
    twoHumans();
    send("analyze", R"({"on":true})");
    send("hint", "{}");
    JsonValue s;
    // The session does not become idle while the analysis is on, so the hint is polled for, up to
    // about four seconds.
    for (int i = 0; i < 400; i++) {
        s = snapshot();
        if (s.get("hint")->type == JsonValue::Type::OBJECT)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(s.get("hint")->type, JsonValue::Type::OBJECT);
    EXPECT_TRUE(s.get("analyzing")->boolean);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Reports of an older generation do not count. One with the generation of the hint's snapshot,
    // together with the busy session checked below, shows the analysis at work.
    bool analysed = false;
    for (const JsonValue& t : rec.of("thinking"))
        analysed |= t.get("generation")->asInt() == s.get("generation")->asInt();
    EXPECT_TRUE(analysed);
    EXPECT_FALSE(session.waitUntilIdle(0));
}

// A Chess960 game by number: the king castles by the move's own text (onto its rook), onto its
// destination, or in standard chess onto its rook; the server maps each drag to the castling.
TEST_F(GameSessionTest, Chess960GameCastlesByEveryDrag) {
    JsonValue s = send("new960", R"({"number":2})");
    EXPECT_EQ(s.get("fen")->string, chess::TextIO::chess960StartFEN(2));
    EXPECT_TRUE(s.get("chess960")->boolean);
    twoHumans();
    // These moves bring both bishops from f1 and f8 to g2 and g7, which clears the square between
    // king and rook on the h side.
    for (const char* m : {"g3", "g6", "Bg2", "Bg7"})
        send("move", gui::JsonObject().add("move", m).str());
    // White's king stays on g1: only its rook's square names the castling.
    s = snapshot();
    EXPECT_TRUE(strings(*s.get("castleDrops")).empty());
    s = send("move", R"({"move":"g1h1"})");
    for (const char* m : {"Nb6", "Nd3", "Ne6", "Ne3"})
        s = send("move", gui::JsonObject().add("move", m).str());
    // The black knights have left c8 and d8, so the king can go from g8 to c8 and the rook from e8
    // to d8. The list holds the extra drag onto the king's destination; g8e8, onto the rook, is
    // the move's own text and is not repeated here.
    EXPECT_EQ(strings(*s.get("castleDrops")), std::vector<std::string>{"g8c8"});
    s = send("move", R"({"move":"g8c8"})");
    EXPECT_EQ(sans(s),
              (std::vector<std::string>{"g3", "g6", "Bg2", "Bg7", "O-O", "Nb6", "Nd3", "Ne6", "Ne3", "O-O-O"}));
    // The clock reads 8 for the half-moves since g6, the last pawn move, and no castling right is
    // left for either side.
    EXPECT_EQ(s.get("fen")->string, "bqkr3r/ppppppbp/1n2n1p1/8/8/3NN1P1/PPPPPPBP/BQ2RRK1 w - - 8 6");

    // Export and import keep the variant, the start and the castlings.
    const std::string pgn = parsed(session.handle("pgn", "{}").json).get("pgn")->string;
    for (const char* tag : {"[Variant \"Chess960\"]", "[SetUp \"1\"]",
                            "[FEN \"bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w HEhe - 0 1\"]"})
        EXPECT_NE(pgn.find(tag), std::string::npos) << tag << "\n" << pgn;
    EXPECT_NE(pgn.find("3. O-O Nb6 4. Nd3 Ne6 5. Ne3 O-O-O *"), std::string::npos) << pgn;
    // A standard game in between makes sure that the variant, the start and the castlings are read
    // from the PGN and not left over.
    send("new", "{}");
    const JsonValue back = send("importpgn", gui::JsonObject().add("pgn", pgn).str());
    EXPECT_EQ(sans(back), sans(s));
    EXPECT_EQ(back.get("fen")->string, s.get("fen")->string);
    EXPECT_NE(parsed(session.handle("pgn", "{}").json).get("pgn")->string.find("[Variant \"Chess960\"]"),
              std::string::npos);

    // Standard chess: the king dragged onto its rook castles too.
    send("setpos", R"({"fen":"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"})");
    twoHumans();
    std::vector<std::string> drops = strings(*snapshot().get("castleDrops"));
    // Sorted first, so that the test does not depend on the order in which the session lists the
    // drags.
    std::sort(drops.begin(), drops.end());
    // The castlings' own texts, e1c1 and e1g1, are not listed: just the drags onto the rooks are
    // extra here.
    EXPECT_EQ(drops, (std::vector<std::string>{"e1a1", "e1h1"}));
    EXPECT_EQ(sans(send("move", R"({"move":"e1a1"})")), std::vector<std::string>{"O-O-O"});
}

TEST_F(GameSessionTest, Chess960StartsAtRandomAndRefusesBadNumbers) {
    const JsonValue s = send("new960", "{}");
    EXPECT_TRUE(s.get("chess960")->boolean);
    bool known = false;
    // The start is drawn at random, so it is compared with all 960 numbered positions, and one
    // match is enough.
    for (int n = 0; n < 960; n++)
        known = known || s.get("startFen")->string == chess::TextIO::chess960StartFEN(n);
    EXPECT_TRUE(known) << s.get("startFen")->string;
    for (const char* body : {R"({"number":960})", R"({"number":-1})", R"({"number":"x"})", R"({"number":1.5})"})
        EXPECT_EQ(error("new960", body, 400),
                  "Expected {\"number\":n} with n from 0 to 959, or no number for a random start")
            << body;
    // The refused numbers, 960 being the first beyond the range, have not replaced the game drawn
    // before.
    EXPECT_EQ(snapshot().get("startFen")->string, s.get("startFen")->string);
}
