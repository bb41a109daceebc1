/*
 * Runs the real zelphyr binary as a child process and checks what it prints, how it answers over
 * loopback HTTP and how it exits. GuiProcess starts the child in its constructor; a test then
 * reads the first line of output, takes port and token from it with readAddress, sends requests,
 * signals the child and calls wait() for the exit status. Output is compared in full only after
 * wait(), because that call drains both pipes. Tests that restart the program or share its games
 * hand one TempDir to several GuiProcess objects, and declare it first so that it outlives them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/LoopbackHttp.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/** A fresh folder, removed with everything in it at the end of the test. */
struct TempDir {
    TempDir() {
        // mkdtemp replaces the XXXXXX in place, so it needs this writable buffer. If it fails,
        // path stays empty.
        std::string name = (fs::temp_directory_path() / "zelphyr-gui-data-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr)
            path = name;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

/**
 * `zelphyr gui` as a child process with its own environment additions and piped output; its
 * data folder is the one given, else one of its own, never the user's.
 */
class GuiProcess {
public:
    explicit GuiProcess(std::vector<std::string> env, const fs::path& dataDir = {}) {
        if (dataDir.empty()) {
            // Held as a member so that the folder goes only after the destructor body has ended
            // the child that writes to it.
            ownData.emplace();
            // Appended last, so that it replaces an entry of the same name, whether from the
            // caller or inherited.
            env.push_back("ZELPHYR_GUI_DATA=" + ownData->path.string());
        } else {
            env.push_back("ZELPHYR_GUI_DATA=" + dataDir.string());
        }
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, STDIN_FILENO);
            // The pipe ends live on as descriptors 1 and 2; the originals are closed so that the
            // program does not inherit spare copies.
            for (int fd : {out[0], out[1], err[0], err[1], devnull})
                close(fd);
            // putenv keeps the pointer and does not copy the text. That works here because env
            // lives until execl replaces the process.
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            execl(ZELPHYR_BINARY, ZELPHYR_BINARY, "gui", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied
            // from the test process, and wait() then reports 127.
            _exit(127);
        }
        // The parent must give up its write ends, or reading would never meet end of file after
        // the child exits and would end by timeout alone.
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
    }
    ~GuiProcess() {
        // A status of -2 means that wait() has not collected the child. After it has, the pid may
        // belong to another process and must not be signalled.
        if (pid > 0 && status == -2) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(outFd);
        close(errFd);
    }

    /** The first line of standard output (without its line end), waiting up to ten seconds. */
    std::string firstLine() {
        // A line can arrive in pieces, so text gathers in out until a newline shows up. Each read
        // gets its own ten seconds.
        while (out.find('\n') == std::string::npos && readSome(outFd, out, 10s)) {
        }
        // With no newline, find gives npos and substr returns whatever came, possibly nothing. out
        // itself stays whole for later comparison.
        return out.substr(0, out.find('\n'));
    }

    /** Waits for the exit and returns its status (-1 for a death by signal); reads what is left. */
    int wait() {
        int raw = 0;
        // WNOHANG gives 0 while the child runs, and its pid once it is collected, with raw filled
        // in. 1000 rounds of 10 ms make the ten seconds.
        for (int i = 0; i < 1000 && waitpid(pid, &raw, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(10ms);
        // If the loop has already collected the child, this second call fails with -1 and leaves
        // raw alone, so 0 can only mean that it still runs.
        if (waitpid(pid, &raw, WNOHANG) == 0)
            return -2;  // still running after ten seconds: the destructor kills it
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // What the child wrote before it ended still sits in the pipes. Each loop stops at end of
        // file or after 100 ms of silence.
        while (readSome(outFd, out, 100ms)) {
        }
        while (readSome(errFd, err, 100ms)) {
        }
        return status;
    }

    pid_t pid = -1;
    // -2 until wait() has seen the exit; real results are -1 or 0 to 255, so they cannot be
    // confused with it.
    int status = -2;
    std::string out, err;

private:
    // Appends one chunk of at most 4096 bytes. False means timeout, end of file or an error, and
    // callers treat all three as the end of the output.
    static bool readSome(int fd, std::string& into, std::chrono::milliseconds timeout) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        into.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int outFd = -1, errFd = -1;
    // Empty when the test supplied the folder, which then stays in place after this process.
    std::optional<TempDir> ownData;
};

struct Address {
    std::string port, token;
};

/** The port and token of a line "http://127.0.0.1:PORT/?token=TOKEN" (32 hex digits), if it is one. */
std::optional<Address> readAddress(const std::string& line) {
    const std::string head = "http://127.0.0.1:", mid = "/?token=";
    const std::size_t at = line.find(mid);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (line.rfind(head, 0) != 0 || at == std::string::npos)
        return std::nullopt;
    Address a{line.substr(head.size(), at - head.size()), line.substr(at + mid.size())};
    // The limit of five digits also keeps the later std::stoi calls from overflowing.
    if (a.port.empty() || a.port.size() > 5 || a.port.find_first_not_of("0123456789") != std::string::npos ||
        a.token.size() != 32 || a.token.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return a;
}

TEST(GuiStartup, PrintsTheAddressServesAndEndsCleanlyOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        // ZELPHYR_GUI_PORT is set here, not left out, so that a value from the environment of the
        // test run cannot reach the child.
        GuiProcess gui({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT="});
        const std::string line = gui.firstLine();
        const std::optional<Address> a = readAddress(line);
        ASSERT_TRUE(a) << line;
        const auto port = static_cast<std::uint16_t>(std::stoi(a->port));
        // exchange reads until the peer closes, so without "Connection: close" it could sit out
        // the receive timeout.
        const std::string page =
            loopback::exchange(port, "GET /?token=" + a->token + " HTTP/1.1\r\nHost: 127.0.0.1:" + a->port +
                                         "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(loopback::status(page), 200);
        kill(gui.pid, sig);
        EXPECT_EQ(gui.wait(), 0) << "signal " << sig << "\n" << gui.err;
        // Exact equality also shows that nothing but the address line went to standard output.
        EXPECT_EQ(gui.out, line + "\n");
    }
}

TEST(GuiStartup, ListensOnTheChosenPortOnly) {
    // Ask the system for a free port, then give it to the program.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port asks the system to pick a port; getsockname then reports which one, in
    // network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string port = std::to_string(ntohs(addr.sin_port));
    // The probe has to release the port before the program can bind it.
    close(probe);

    GuiProcess gui({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT=" + port});
    // Waiting for this line also makes sure that the first program is up before the second one
    // tries the same port.
    EXPECT_EQ(gui.firstLine().rfind("http://127.0.0.1:" + port + "/?token=", 0), 0u) << gui.out;

    // Taken now: a second program on it says so and fails.
    GuiProcess second({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT=" + port});
    // The second program has a data folder of its own, so the port is all that the two compete
    // for.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("port " + port + " is in use"), std::string::npos) << second.err;
    kill(gui.pid, SIGTERM);
    EXPECT_EQ(gui.wait(), 0);
}

TEST(GuiStartup, RefusesAPortThatIsNoNumber) {
    // A word, a negative number, one above the highest port 65535, digits with trailing text, and
    // a number too large for 64 bits.
    for (const char* port : {"http", "-1", "65536", "80x", "99999999999999999999"}) {
        GuiProcess gui({"ZELPHYR_GUI_OPEN=0", std::string("ZELPHYR_GUI_PORT=") + port});
        EXPECT_EQ(gui.wait(), 1) << port;
        EXPECT_EQ(gui.out, "") << port;
        EXPECT_NE(gui.err.find("ZELPHYR_GUI_PORT"), std::string::npos) << port;
    }
}

// The browser is handed a private file that leads on to the address; the token itself never
// stands on the browser's command line.
TEST(GuiStartup, OpensTheBrowserThroughAPrivateRedirectFile) {
    std::string dirTemplate = (fs::temp_directory_path() / "zelphyr-browser-XXXXXX").string();
    ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
    const fs::path dir = dirTemplate;
    // The script writes to seen.tmp and renames it as its last step, so once seen exists it is
    // complete.
    const fs::path script = dir / "browser.sh", seen = dir / "seen";
    // The fake browser records its arguments and the file's mode and text while the file exists.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << seen.string() << ".tmp'\n"
                          << "f=${1#file://}\nstat -c %a \"$f\" >> '" << seen.string() << ".tmp'\n"
                          << "cat \"$f\" >> '" << seen.string() << ".tmp'\nmv '" << seen.string() << ".tmp' '"
                          << seen.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);

    // The runtime folder is the test's own, which is where the redirect file is expected below.
    GuiProcess gui({"BROWSER=" + script.string(), "ZELPHYR_GUI_OPEN=1", "XDG_RUNTIME_DIR=" + dir.string()});
    const std::string line = gui.firstLine();
    const std::optional<Address> a = readAddress(line);
    ASSERT_TRUE(a) << line;
    for (int i = 0; i < 500 && !fs::exists(seen); i++)
        std::this_thread::sleep_for(10ms);
    std::ifstream in(seen);
    std::string argument, mode;
    std::getline(in, argument);
    std::getline(in, mode);
    const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(argument.rfind("file://" + dir.string() + "/", 0), 0u) << argument;
    EXPECT_EQ(argument.find(a->token), std::string::npos);
    // The script prints one argument per line before the mode, so finding the mode on line two
    // also shows that there was a single argument.
    EXPECT_EQ(mode, "600");
    EXPECT_NE(rest.find(line), std::string::npos) << rest;

    kill(gui.pid, SIGTERM);
    EXPECT_EQ(gui.wait(), 0);
    EXPECT_FALSE(fs::exists(argument.substr(7))) << "the redirect file outlives the server";
    fs::remove_all(dir);
}

/** The gui's answer to one command, sent as the page sends it. */
std::string command(const Address& a, const std::string& name, const std::string& body) {
    const std::string host = "127.0.0.1:" + a.port;
    return loopback::exchange(static_cast<std::uint16_t>(std::stoi(a.port)),
                              "POST /api/" + name + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                  "\r\nAuthorization: Bearer " + a.token +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

/** Started on dataDir: its address, after it printed one. */
Address started(GuiProcess& gui) {
    const std::string line = gui.firstLine();
    const std::optional<Address> a = readAddress(line);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The fallback port
    // "0" keeps std::stoi in command() from throwing.
    EXPECT_TRUE(a) << line << gui.err;
    return a.value_or(Address{"0", ""});
}

// Whatever ends the program, a signal or a crash, the game is there when it starts again, at the
// same address, so that a page still open reconnects.
TEST(GuiStartup, TheGameSurvivesSignalsAndCrashesAtTheSameAddress) {
    // SIGKILL cannot be caught, so it stands for the crash: nothing can be saved at that moment,
    // and wait() gives -1.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        TempDir data;
        std::string line;
        {
            // The inner block destroys this process before the next one starts on the same folder,
            // even if wait() gave up on it.
            GuiProcess gui({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT="}, data.path);
            const Address a = started(gui);
            line = "http://127.0.0.1:" + a.port + "/?token=" + a.token;
            // With the computer on neither side, the test can send the moves of both White and
            // Black.
            EXPECT_EQ(loopback::status(command(a, "computer", R"({"side":"none"})")), 200);
            EXPECT_EQ(loopback::status(command(a, "move", R"({"move":"e2e4"})")), 200);
            EXPECT_EQ(loopback::status(command(a, "move", R"({"move":"c7c5"})")), 200);
            kill(gui.pid, sig);
            EXPECT_EQ(gui.wait(), sig == SIGKILL ? -1 : 0) << "signal " << sig << "\n" << gui.err;
        }
        EXPECT_EQ(fs::status(data.path / "token").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        GuiProcess again({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT="}, data.path);
        const Address b = started(again);
        EXPECT_EQ(again.out.substr(0, again.out.find('\n')), line) << "signal " << sig;
        const std::string snap = loopback::body(command(b, "pgn", "{}"));
        EXPECT_NE(snap.find("1. e4 c5 *"), std::string::npos) << "signal " << sig << "\n" << snap;
        EXPECT_NE(snap.find("\"computer\":\"none\""), std::string::npos) << snap;
        kill(again.pid, SIGTERM);
        EXPECT_EQ(again.wait(), 0);
    }
}

TEST(GuiStartup, ACorruptSaveIsReportedAndSetAsideWithTheLibraryKept) {
    TempDir data;
    const std::string library = "[Event \"Kept\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n";
    // The text breaks off inside the array. Each temporary stream closes at the end of its
    // statement, so both files are complete before the program starts.
    std::ofstream(data.path / "current.json") << "{\"format\":1,\"moves\":[\"e2e5\"";
    std::ofstream(data.path / "games.pgn") << library;
    GuiProcess gui({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT="}, data.path);
    const Address a = started(gui);
    const std::string reply = loopback::body(command(a, "library", "{}"));
    EXPECT_NE(reply.find("\"problem\":\"The saved game could not be read"), std::string::npos) << reply;
    // The library game has no White tag, hence the empty name.
    EXPECT_NE(reply.find("\"white\":\"\""), std::string::npos) << reply;  // the kept game is listed
    kill(gui.pid, SIGTERM);
    EXPECT_EQ(gui.wait(), 0);
    EXPECT_NE(gui.err.find("The saved game could not be read"), std::string::npos) << gui.err;
    int asides = 0;
    for (const auto& entry : fs::directory_iterator(data.path))
        asides += entry.path().filename().string().rfind("current.json.corrupt-", 0) == 0;
    EXPECT_EQ(asides, 1);
    std::ifstream in(data.path / "games.pgn");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), library);
}

TEST(GuiStartup, ASecondProgramOnTheSameGamesSaysSoAndEnds) {
    TempDir data;
    GuiProcess first({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT="}, data.path);
    // The first program must be up before the second starts, or it would be open which of them is
    // refused.
    started(first);
    GuiProcess second({"ZELPHYR_GUI_OPEN=0", "ZELPHYR_GUI_PORT="}, data.path);
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("Another zelphyr gui keeps its games in " + data.path.string()), std::string::npos)
        << second.err;
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait(), 0);
}

}  // namespace
