/*
 * Starts the local server behind the game page, prints its address and sends a browser there.
 * guiMain reads the settings from the environment, opens the game store and takes its lock, then
 * builds the session on the store and the server on the session. Only when the server has its port
 * can the address be put together; it goes to standard output and, through a temporary page, to
 * the browser. These objects are locals of guiMain, declared in the order they depend on each
 * other, so they are torn down in reverse when serving ends.
 */
#include "gui/GuiMain.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/GameSession.h"
#include "gui/GameStore.h"
#include "gui/Server.h"

extern char** environ;

namespace gui {

namespace {

// Unset or empty text gives port 0, which leaves the choice to the system. Otherwise only digits
// pass; on a sign, a space or too large a number it returns false and leaves port as it was.
bool readPort(const char* text, std::uint16_t& port) {
    if (text == nullptr || *text == '\0') {
        port = 0;
        return true;
    }
    long value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        // Testing value before each further digit keeps long input from overflowing: the largest
        // value ever computed is 65535 * 10 + 9. 65536 itself gets through the loop and is caught
        // by the test after it.
        if (*c < '0' || *c > '9' || value > 65535)
            return false;
        value = value * 10 + (*c - '0');
    }
    if (value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

/**
 * A page only we can read that sends the browser on to the address with the token, so the token
 * never stands on a command line that other users can list.
 */
class RedirectFile {
public:
    explicit RedirectFile(const std::string& url) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = runtime && *runtime && access(runtime, W_OK) == 0 ? runtime : tmp && *tmp ? tmp : "/tmp";
        std::string name = dir + "/zelphyr-gui-XXXXXX.html";
        // mkstemps replaces the six X's within name, which then holds the real path; 5 is the
        // length of the ".html" it must leave alone.
        const int fd = mkstemps(name.data(), 5);  // mode 0600
        if (fd < 0)
            return;
        const std::string html =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"refresh\" content=\"0;url=" +
            url +
            "\">"
            "<title>Zelphyr</title></head><body><p><a href=\"" +
            url + "\">Open Zelphyr</a></p></body></html>\n";
        // A short write counts as a failure: the file goes away and path stays empty, which is how
        // guiMain learns that there is no page.
        const bool written = write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
        ::close(fd);
        if (written)
            path = name;
        else
            unlink(name.c_str());
    }
    ~RedirectFile() {
        if (!path.empty())
            unlink(path.c_str());
    }
    // A copy's destructor would delete the page while the first object still stands for it.
    RedirectFile(const RedirectFile&) = delete;
    RedirectFile& operator=(const RedirectFile&) = delete;

    std::string path;
};

// $BROWSER (the first of its colon-separated commands, %s standing for the address), else
// xdg-open. Its output is not ours: our standard output carries only the address line.
void openBrowser(const std::string& target) {
    std::vector<std::string> args;
    const char* browser = std::getenv("BROWSER");
    // From "foo -n %s:bar" this takes "foo -n %s"; without a colon substr gets npos and takes the
    // whole text.
    std::string command = browser && *browser ? std::string(browser).substr(0, std::string(browser).find(':')) : "";
    if (command.empty())
        command = "xdg-open";
    bool substituted = false;
    // The command is split at spaces before the address is put in, so the address stays within one
    // argument. No shell reads the words, so quotes have no special meaning.
    for (std::size_t at = 0; at < command.size();) {
        const std::size_t end = std::min(command.find(' ', at), command.size());
        std::string word = command.substr(at, end - at);
        if (const std::size_t s = word.find("%s"); s != std::string::npos) {
            word.replace(s, 2, target);
            substituted = true;
        }
        if (!word.empty())
            args.push_back(word);
        at = end + 1;
    }
    if (!substituted)
        args.push_back(target);
    // These pointers lead into the strings of args, so args must not change before the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns its error number rather than setting errno, and looks argv[0] up in
    // PATH.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "Could not start %s; open the address above in a browser.\n", argv[0]);
        return;
    }
    // Waiting for the child keeps it from staying behind as a zombie; a detached thread does it so
    // that serving can start at once. pid is captured by value because this function returns
    // first.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

int guiMain() {
    std::uint16_t port = 0;
    if (!readPort(std::getenv("ZELPHYR_GUI_PORT"), port)) {
        std::fprintf(stderr, "ZELPHYR_GUI_PORT must be a port number from 0 to 65535.\n");
        return 1;
    }
    // Writing to a connection the browser has closed then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::optional<GameStore> store;
    const std::string dataDir = dataDirectory();
    try {
        // Thrown to share the handler below: without a folder the program still runs, with store
        // left empty.
        if (dataDir.empty())
            throw std::runtime_error("set HOME, XDG_DATA_HOME or ZELPHYR_GUI_DATA");
        store.emplace(dataDir);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "Games are not kept: no folder for them (%s).\n", e.what());
        std::fflush(stderr);
    }
    if (store && !store->lockForThisProcess()) {
        std::fprintf(stderr, "Another zelphyr gui keeps its games in %s; end it first.\n", dataDir.c_str());
        return 1;
    }
    // The token and, unless one is asked for, the port stay as they were, so that a page still
    // open when the program ends reconnects once it runs again.
    const std::string token = store ? store->token(Server::newToken()) : Server::newToken();
    const bool portGiven = port != 0;
    // A remembered port is tried only when none was asked for; ZELPHYR_GUI_PORT=0 counts as not
    // asking.
    const std::optional<std::uint16_t> lastPort = store && !portGiven ? store->lastPort() : std::nullopt;
    // The session gets a pointer into store, so store must stay filled for as long as the session
    // lives.
    GameSession session(store ? &*store : nullptr);
    std::optional<Server> server;
    try {
        if (lastPort) {
            try {
                server.emplace(session, token, *lastPort);
            } catch (const Server::BindError&) {
                // taken meanwhile: any free port will do
            }
        }
        if (!server)
            server.emplace(session, token, port);
    } catch (const Server::BindError& e) {
        std::fprintf(stderr, "Cannot start the graphical front end: %s.\n", e.what());
        return 1;
    }
    // The port really bound is kept for the next start. One asked for explicitly is not, so it
    // does not replace the remembered one.
    if (store && !portGiven)
        store->keepPort(server->port());
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/?token=" + token;
    std::printf("%s\n", url.c_str());
    // Standard output is buffered when it is a pipe; without the flush a reader could wait for the
    // address while the server runs.
    std::fflush(stdout);

    // Declared outside the if so that the page outlives the browser's start; it is deleted when
    // guiMain returns.
    std::optional<RedirectFile> redirect;
    const char* open = std::getenv("ZELPHYR_GUI_OPEN");
    if (!(open && std::string(open) == "0")) {
        redirect.emplace(url);
        if (redirect->path.empty())
            std::fprintf(stderr, "Could not write a page to open; open the address above in a browser.\n");
        else
            openBrowser("file://" + redirect->path);
    }
    server->run(true);
    return 0;
}

}  // namespace gui
