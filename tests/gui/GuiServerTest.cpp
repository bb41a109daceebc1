/*
 * Drives the front end's HTTP server over real loopback sockets and judges it by the raw bytes
 * that come back. The fixture runs the server on its own thread over a GameSession that the test
 * can also read directly, so a refused request can be shown to leave the snapshot unchanged.
 * Requests are written out by hand, header by header, so that a test can spoil one part and keep
 * the rest valid. A second fixture gives the server a few places and short time limits, to test
 * who is dropped, when, and who may stay.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "gui/GameSession.h"
#include "gui/Server.h"
#include "tests/gui/LoopbackHttp.h"

namespace {

using namespace std::chrono_literals;

// Runs one server for one test. The server is built from session and token, so both are declared
// before it and outlive it: members are made in the order of declaration and destroyed in reverse.
class GuiServer : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so the real number has to be asked of the server.
    // The thread starts last, once the members it uses are ready.
    explicit GuiServer(gui::Server::Limits limits = {}) : server(session, token, 0, limits) {
        port = server.port();
        host = "127.0.0.1:" + std::to_string(port);
        thread = std::thread([this] { server.run(false); });
    }
    // stop must come before join, which would otherwise wait for a run that does not end. After
    // the join no thread uses the server or the session, and the members can go.
    ~GuiServer() override {
        server.stop();
        thread.join();
    }

    std::string get(const std::string& target, const std::string& hostHeader) {
        // Connection: close makes the server end the connection after its answer, which marks the
        // end of the reply.
        return loopback::exchange(port, "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
                                            "\r\nConnection: close\r\n\r\n");
    }
    std::string get(const std::string& target) { return get(target, host); }

    // A command as the page sends it; each header can be replaced or left out ("").
    std::string command(const std::string& name, const std::string& body, const std::string& origin,
                        const std::string& authorization, const std::string& type = "application/json") {
        // Leaves out a header given as "", so a test can tell a missing header from a wrong one.
        // Host and Content-Length are always right here.
        std::string req = "POST /api/" + name + " HTTP/1.1\r\nHost: " + host + "\r\n";
        if (!origin.empty())
            req += "Origin: " + origin + "\r\n";
        if (!authorization.empty())
            req += "Authorization: " + authorization + "\r\n";
        if (!type.empty())
            req += "Content-Type: " + type + "\r\n";
        req += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return loopback::exchange(port, req);
    }
    // The valid form, with the server's own origin and the token in the Authorization header.
    std::string command(const std::string& name, const std::string& body) {
        return command(name, body, origin(), bearer());
    }
    std::string origin() const { return "http://" + host; }
    std::string bearer() const { return "Bearer " + token; }

    const std::string token = gui::Server::newToken();
    gui::GameSession session;
    gui::Server server;
    std::uint16_t port = 0;
    std::string host;
    std::thread thread;
};

TEST(GuiServerToken, Is128RandomBitsInHex) {
    const std::string a = gui::Server::newToken(), b = gui::Server::newToken();
    // 32 hex digits of 4 bits each make 128 bits.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST_F(GuiServer, ServesThePageAndItsFilesWithTheToken) {
    const std::string page = get("/?token=" + token);
    ASSERT_EQ(loopback::status(page), 200) << page;
    EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
    // The page's own loads carry the token in their path.
    EXPECT_NE(page.find("/s/" + token + "/app.js"), std::string::npos);
    // The placeholder in the page template must have been replaced wherever it stands.
    EXPECT_EQ(page.find("@TOKEN@"), std::string::npos);
    EXPECT_EQ(loopback::status(get("/?token=" + token, "localhost:" + std::to_string(port))), 200);

    const std::string script = get("/s/" + token + "/vendor/cm-chessboard/src/Chessboard.js");
    ASSERT_EQ(loopback::status(script), 200);
    EXPECT_NE(script.find("Content-Type: text/javascript"), std::string::npos);
    EXPECT_NE(loopback::body(script).find("export class Chessboard"), std::string::npos);
}

TEST_F(GuiServer, EveryAnswerCarriesTheSecurityHeadersAndNoCors) {
    // A page, an unknown path and a command without a move: the headers belong on refusals as much
    // as on the page itself.
    for (const std::string& response : {get("/?token=" + token), get("/nowhere"), command("move", "{}")}) {
        EXPECT_NE(response.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << response;
        EXPECT_NE(response.find("Referrer-Policy: no-referrer\r\n"), std::string::npos);
        EXPECT_NE(response.find("Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self';"),
                  std::string::npos);
        EXPECT_NE(response.find("frame-ancestors 'none'"), std::string::npos);
        // Without such a header a browser does not let a script from another origin read the
        // answer.
        EXPECT_EQ(response.find("Access-Control-"), std::string::npos);
    }
}

TEST_F(GuiServer, RefusedRequestsGetTheirStatusAndLeaveTheGameAlone) {
    const std::string before = session.snapshotJson();
    // A port that is not the server's, one higher or, from 65535, port 1.
    const std::string other = std::to_string(port == 65535 ? 1 : port + 1);
    const std::string json = "application/json";
    // Holds the answer and not the request: the requests are sent while the array is being built,
    // so all of them are done before the first check.
    struct Case {
        const char* what;
        std::string response;
        int status;
    };
    // Each case spoils one thing. A wrong host, origin or token gives 403, even when the other two
    // are right, and a token with one character too many is as wrong as none. A content type other
    // than JSON gives 415, a body that cannot be used 400, a path that is not served 404, and a
    // method other than GET or POST 405. The path /api/move exists for POST alone, so GET finds
    // nothing there.
    const Case cases[] = {
        {"events without token", get("/events"), 403},
        {"file under a wrong token", get("/s/" + std::string(32, 'a') + "/app.js"), 403},
        {"foreign host", get("/?token=" + token, "evil.example:" + std::to_string(port)), 403},
        {"right name, other port", get("/?token=" + token, "127.0.0.1:" + other), 403},
        {"no host", loopback::exchange(port, "GET /?token=" + token + " HTTP/1.1\r\nConnection: close\r\n\r\n"), 403},
        {"command without origin", command("move", R"({"move":"e2e4"})", "", bearer()), 403},
        {"command from another origin", command("move", R"({"move":"e2e4"})", "http://evil.example", bearer()), 403},
        {"command from another port", command("move", R"({"move":"e2e4"})", "http://127.0.0.1:" + other, bearer()),
         403},
        {"command without token", command("move", R"({"move":"e2e4"})", origin(), ""), 403},
        {"command with a wrong token", command("move", R"({"move":"e2e4"})", origin(), "Bearer " + token + "0"), 403},
        {"token in the query instead of the header", command("move?token=" + token, R"({"move":"e2e4"})", origin(), ""),
         403},
        {"command as a form", command("move", "move=e2e4", origin(), bearer(), "application/x-www-form-urlencoded"),
         415},
        {"malformed JSON", command("move", R"({"move":"e2e4")"), 400},
        {"not JSON at all", command("move", "e2e4"), 400},
        {"illegal move", command("move", R"({"move":"e2e5"})"), 400},
        {"unknown file", get("/s/" + token + "/secret.txt"), 404},
        {"traversal", get("/s/" + token + "/../index.html"), 404},
        {"encoded traversal", get("/s/" + token + "/vendor/%2e%2e/app.js"), 404},
        {"dot segment", get("/s/" + token + "/./app.js"), 404},
        {"outside the tree", get("/etc/passwd"), 404},
        {"the page template by its name", get("/s/" + token + "/index.html"), 404},
        {"command by GET", get("/api/move"), 404},
        {"PUT",
         loopback::exchange(port, "PUT /api/move HTTP/1.1\r\nHost: " + host +
                                      "\r\nContent-Length: 0\r\n"
                                      "Connection: close\r\n\r\n"),
         405},
        {"HEAD",
         loopback::exchange(port,
                            "HEAD /?token=" + token + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n"),
         405},
        {"OPTIONS preflight",
         loopback::exchange(port, "OPTIONS /api/move HTTP/1.1\r\nHost: " + host +
                                      "\r\nOrigin: http://evil.example\r\nConnection: close\r\n\r\n"),
         405},
        {"garbage", loopback::exchange(port, "HELLO\r\n\r\n"), 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loopback::status(c.response), c.status) << c.what << "\n" << c.response;
        // The refusals have a JSON body too, so the page can read them like any other reply.
        EXPECT_NE(loopback::body(c.response).find("\"ok\":false"), std::string::npos) << c.what;
    }
    // Several of the refused commands carried e2e4, a legal first move, so one that slipped
    // through would show in the snapshot.
    EXPECT_EQ(session.snapshotJson(), before);
}

TEST_F(GuiServer, ThePageWithoutTheTokenSaysHowToOpenTheGame) {
    // No token, one of the right length but wrong, and the first 31 of the real 32 characters: a
    // correct beginning must not be enough.
    for (const std::string& query :
         {std::string(), "?token=" + std::string(32, '0'), "?token=" + token.substr(0, 31)}) {
        const std::string page = get("/" + query);
        EXPECT_EQ(loopback::status(page), 200) << query;
        EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos) << page;
        EXPECT_NE(page.find("zelphyr gui</code> printed"), std::string::npos) << page;
        // The help page must not give away the token that the visitor lacks.
        EXPECT_EQ(page.find(token), std::string::npos);
        EXPECT_NE(page.find("<script src=\"/open.js\">"), std::string::npos);
    }
    // Its script, which brings a reloaded tab back to the game, needs no token.
    const std::string opener = get("/open.js");
    EXPECT_EQ(loopback::status(opener), 200);
    EXPECT_NE(loopback::body(opener).find("sessionStorage"), std::string::npos);
}

TEST_F(GuiServer, ErrorsQuoteOnlyTheStartOfWhatTheyRefuse) {
    const std::string before = session.snapshotJson();
    // One mebibyte stays under the size limit for a body, so the text reaches the move parser and
    // is refused with 400 and not 413.
    const std::string move(1024 * 1024, 'x');
    const std::string reply = command("move", "{\"move\":\"" + move + "\"}");
    EXPECT_EQ(loopback::status(reply), 400);
    // The reply stays small however long the move was: the message quotes its beginning and no
    // more.
    EXPECT_LT(reply.size(), 2000u);
    EXPECT_NE(loopback::body(reply).find("Invalid move: xxxx"), std::string::npos) << reply.substr(0, 2000);
    EXPECT_EQ(session.snapshotJson(), before);
}

// Idle strangers hold every place the server has, and more wait to come in; the page still gets in.
TEST_F(GuiServer, IdleStrangersDoNotLockThePageOut) {
    std::vector<int> idle;
    for (int i = 0; i < 64; i++) {
        const int fd = loopback::connectTo(port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    // Gives the server time to take the connections in, so that the places are held when the page
    // asks.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    const std::string page = get("/?token=" + token);
    EXPECT_EQ(loopback::status(page), 200);
    // Measured on the steady clock, which a change of the system time does not move.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (int fd : idle)
        close(fd);
}

TEST_F(GuiServer, UnknownCommandIsAClientError) {
    const std::string before = session.snapshotJson();
    const int status = loopback::status(command("fly", "{}"));
    // Any status from 400 to 499 will do; what matters is that the fault is the client's and that
    // the game stays as it was.
    EXPECT_GE(status, 400);
    EXPECT_LT(status, 500);
    EXPECT_EQ(session.snapshotJson(), before);
}

TEST_F(GuiServer, OversizedRequestsAreRefusedButALargePgnFits) {
    const std::string before = session.snapshotJson();
    // The text alone is 2 MiB, and the JSON around it makes the body a little longer.
    const std::string huge = "{\"pgn\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
    EXPECT_EQ(loopback::status(command("importpgn", huge)), 413);
    const std::string longHeader = "GET /?token=" + token + " HTTP/1.1\r\nHost: " + host +
                                   "\r\nX-Filler: " + std::string(64 * 1024, 'y') + "\r\nConnection: close\r\n\r\n";
    // A header of 64 KiB has a status of its own, 431, apart from the 413 for a body that is too
    // large.
    EXPECT_EQ(loopback::status(loopback::exchange(port, longHeader)), 431);
    EXPECT_EQ(session.snapshotJson(), before);

    // A game text of about a megabyte reaches the game layer, which judges it.
    const std::string pgn = "{\"pgn\":\"" + std::string(1000 * 1000, ' ') + "\"}";
    // Whether a million spaces are a game is left open; the body must just not be turned away for
    // its size. The snapshot was compared before this, as an import may change the game.
    EXPECT_NE(loopback::status(command("importpgn", pgn)), 413);
}

TEST_F(GuiServer, AMoveChangesTheGameAndReachesTheEventStream) {
    const int events = loopback::connectTo(port);
    ASSERT_GE(events, 0);
    loopback::sendAll(events, "GET /events?token=" + token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");

    // Reads from the stream until the text has come, or until the connection closes or fails.
    // Bytes that arrive behind the text in the same read are part of this result and are not seen
    // by the next call.
    auto readUntil = [&](const std::string& what) {
        std::string seen;
        char buf[4096];
        while (seen.find(what) == std::string::npos) {
            const ssize_t n = recv(events, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        return seen;
    };
    // The head ends in "\r\n\r\n", which does not contain "\n\n", so this reads on to the blank
    // line that ends the first event.
    const std::string first = readUntil("\n\n");
    // rfind with position 0 looks at the very beginning alone, so the answer has to start with
    // this line.
    EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;
    EXPECT_NE(first.find("Content-Type: text/event-stream\r\n"), std::string::npos);
    // The first event follows the head directly, so a page that connects gets the current game
    // without waiting for a move.
    EXPECT_NE(first.find("\r\n\r\nevent: snapshot\ndata: {"), std::string::npos) << first;

    // Goes over a connection of its own while the stream stays open.
    const std::string reply = command("move", R"({"move":"e2e4"})");
    ASSERT_EQ(loopback::status(reply), 200) << reply;
    EXPECT_NE(loopback::body(reply).find("\"ok\":true"), std::string::npos);
    EXPECT_NE(session.snapshotJson().find("\"uci\":\"e2e4\""), std::string::npos);
    const std::string later = readUntil("\"uci\":\"e2e4\"");
    EXPECT_NE(later.find("event: snapshot\ndata: {"), std::string::npos) << later;
    close(events);
}

TEST_F(GuiServer, KeepsAConnectionForSeveralRequests) {
    const int fd = loopback::connectTo(port);
    ASSERT_GE(fd, 0);
    const std::string request = "GET /s/" + token + "/app.css HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    // All three requests go out in one piece, before any answer is read. The third loses its final
    // empty line to make room for Connection: close, which lets readAll reach an end.
    loopback::sendAll(fd, request + request + request.substr(0, request.size() - 2) + "Connection: close\r\n\r\n");
    const std::string all = loopback::readAll(fd);
    close(fd);
    int answers = 0;
    // Counts the status lines; searching on from at + 1 finds the next one and not the same again.
    for (std::size_t at = all.find("HTTP/1.1 200 OK"); at != std::string::npos;
         at = all.find("HTTP/1.1 200 OK", at + 1))
        answers++;
    EXPECT_EQ(answers, 3) << all;
}

// The same server with three places and short waits, so that the limits are reached within a
// test's time.
class GuiServerLimits : public GuiServer {
protected:
    // Static because the constructor calls it for its base, before the object exists.
    static gui::Server::Limits small() {
        gui::Server::Limits limits;
        limits.maxConnections = 3;
        // The time a connection has for its request, a tenth of the idle timeout, so a test can
        // tell from the timing which of the two applied.
        limits.headerTimeout = 300ms;
        limits.idleTimeout = 3s;
        limits.writeTimeout = 3s;
        return limits;
    }
    GuiServerLimits() : GuiServer(small()) {}

    // A connection of the page's: it has shown the token and is kept open.
    int knownConnection() {
        const int fd = loopback::connectTo(port);
        // No Connection: close here; in HTTP/1.1 the connection then stays open after the answer.
        const std::string request = "GET /s/" + token + "/app.css HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        loopback::sendAll(fd, request);
        // The whole answer, so that the connection has nothing left to read.
        std::string seen;
        char buf[4096];
        // The end is unknown until the head is complete, then it is the start of the body plus its
        // length. With the blank line at 200 and a length of 1000, reading goes on to 200 + 4 +
        // 1000 = 1204 bytes. If the server closes first, the loop stops.
        for (std::size_t end = std::string::npos; end == std::string::npos || seen.size() < end;) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            seen.append(buf, static_cast<std::size_t>(n));
            const std::size_t head = seen.find("\r\n\r\n"), length = seen.find("Content-Length: ");
            if (head != std::string::npos && length != std::string::npos)
                end = head + 4 + std::stoul(seen.substr(length + 16));
        }
        return fd;
    }
};

// Closed by the server, long before the client's own five-second read limit.
TEST_F(GuiServerLimits, AStrangerHasAShortTimeForItsRequest) {
    struct Case {
        const char* what;
        std::string sends;  // then one more header line every 100 ms
    };
    // The second stranger even has the right token in its request line, but a request that is not
    // complete earns it no more time.
    const Case cases[] = {
        {"idle", ""},
        {"a header line at a time", "GET /?token=" + token + " HTTP/1.1\r\n"},
    };
    for (const Case& c : cases) {
        const int fd = loopback::connectTo(port);
        ASSERT_GE(fd, 0);
        const auto start = std::chrono::steady_clock::now();
        loopback::sendAll(fd, c.sends);
        bool open = true;
        // A line comes every 100 ms, well within the 300 ms, so a limit that started afresh with
        // each line would not end this. Up to 30 lines take 3 seconds; the loop stops earlier once
        // the server has closed and sending fails.
        for (int i = 0; open && i < 30 && !c.sends.empty(); i++) {
            std::this_thread::sleep_for(100ms);
            open = loopback::sendAll(fd, "X-Slow-" + std::to_string(i) + ": 1\r\n");
        }
        // The connection is closed without an answer, not even an error.
        EXPECT_EQ(loopback::readAll(fd), "") << c.what;
        // 1500 ms leaves room above the 300 ms for a slow machine and stays below the idle timeout
        // of 3 seconds, so closing by that one would fail the test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.what;
        close(fd);
    }
}

TEST_F(GuiServerLimits, APageConnectionMayIdleLonger) {
    const int fd = knownConnection();
    // Twice the time a stranger has, but far less than the idle timeout.
    std::this_thread::sleep_for(600ms);
    loopback::sendAll(fd, "GET /s/" + token + "/app.css HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    // knownConnection has read the first answer to its end, so the status seen here is that of the
    // second request.
    EXPECT_EQ(loopback::status(loopback::readAll(fd)), 200);
    close(fd);
}

// The event stream stayed open only for the idle timeout; the page then lost its events
// until its reconnection, three seconds on.
TEST_F(GuiServerLimits, TheEventStreamOutlivesTheTimeouts) {
    const int events = loopback::connectTo(port);
    ASSERT_GE(events, 0);
    loopback::sendAll(events, "GET /events?token=" + token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    // Half a second past the idle timeout, with nothing sent on the stream by the client.
    std::this_thread::sleep_for(small().idleTimeout + 500ms);
    ASSERT_EQ(loopback::status(command("move", R"({"move":"e2e4"})")), 200);
    std::string seen;
    char buf[4096];
    // The snapshot sent at the start is read first and the one with the move after it. A stream
    // that was closed ends the loop with the move missing.
    while (seen.find("\"uci\":\"e2e4\"") == std::string::npos) {
        const ssize_t n = recv(events, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_NE(seen.find("\"uci\":\"e2e4\""), std::string::npos) << "the stream was closed:\n" << seen;
    close(events);
}

TEST_F(GuiServerLimits, StrangersGiveWayButPageConnectionsDoNot) {
    // As many as maxConnections allows, so one more finds the places full.
    int held[3];
    for (int& fd : held) {
        fd = loopback::connectTo(port);
        ASSERT_GE(fd, 0);
    }
    // Let the server take them in before one more knocks.
    std::this_thread::sleep_for(50ms);
    // The page gets in although three strangers hold all the places: one of them has to go.
    EXPECT_EQ(loopback::status(get("/?token=" + token)), 200);
    // Swaps the strangers one at a time for connections that have shown the token, so the count
    // stays at three.
    for (int& fd : held) {
        close(fd);
        fd = knownConnection();
    }
    std::this_thread::sleep_for(50ms);
    // Now no place is given up, and the newcomer is closed without an answer. The token in its
    // request does not help it.
    EXPECT_EQ(get("/?token=" + token), "");
    for (int fd : held)
        close(fd);
    std::string again;
    // The server takes a moment to notice the closed connections, so the page is asked for again
    // every 20 ms, for 50 tries or about a second at least. The empty string at the start counts
    // as not yet answered.
    for (int attempt = 0; attempt < 50 && loopback::status(again) != 200; attempt++) {
        std::this_thread::sleep_for(20ms);
        again = get("/?token=" + token);
    }
    EXPECT_EQ(loopback::status(again), 200);
}

}  // namespace
