// Scripted sessions against the real binary in engine mode, as a GUI drives it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

/** The engine as a child process with its standard input and output on pipes. */
class EngineProcess {
public:
    EngineProcess() {
        // Writing to an engine that has gone then gives an error from write instead of ending the
        // test process. The setting passes through fork and execl, so the engine starts with it as
        // well.
        signal(SIGPIPE, SIG_IGN);
        // In each pair [0] is the end to read from and [1] the end to write to.
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The child's standard input and output become the pipes. The four original
            // descriptors are then closed; if the child kept toChild[1], it would hold its own
            // input open and never see the end of input after closeInput.
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            execl(ZELPHYR_BINARY, ZELPHYR_BINARY, "uci", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stream buffers
            // copied from the test process, which must not run twice.
            _exit(127);
        }
        // The parent drops the child's ends. If it kept fromChild[1] open, read would not report
        // the end of output when the engine exits.
        close(toChild[0]);
        close(fromChild[1]);
        inFd = toChild[1];
        outFd = fromChild[0];
        // Waits up to five seconds for the greeting and puts it aside for startLine, so that later
        // reads begin with the answers to what the test sends.
        if (pid > 0)
            firstLine = readLine(5000);
    }

    // Also runs when a failed ASSERT leaves a test early, so no engine is left behind. The kill is
    // skipped once waitExit has collected the process, as its number may by then belong to another
    // one.
    ~EngineProcess() {
        closeInput();
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0)
            close(outFd);
    }

    // Tells only that fork worked. If the binary could not be run, this is still true and
    // startLine is empty.
    bool started() const { return pid > 0; }
    /** What the engine printed before it was sent anything. */
    const std::optional<std::string>& startLine() const { return firstLine; }

    /** The process's peak resident memory (VmHWM) in kB, or -1. */
    long peakResidentKB() const {
        // Linux only. The file is read word by word until the key, and the number follows it.
        // Since it is a peak, memory that was taken and given back still shows.
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmHWM:") {
                long kb = -1;
                status >> kb;
                return kb;
            }
        }
        return -1;
    }

    // Blocks while the pipe is full, until the engine reads on. write may take only part of a long
    // text, so the loop goes on from what was accepted.
    void send(const std::string& line) {
        const std::string text = line + "\n";
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(inFd, text.data() + done, text.size() - done);
            // On an error the rest of the line is dropped without a report; a test notices it by
            // the missing answer.
            if (n <= 0)
                return;
            done += std::size_t(n);
        }
    }

    void closeInput() {
        if (inFd >= 0) {
            close(inFd);
            // Marks the end as closed, so the destructor's later call does not close a descriptor
            // number that may be in use again.
            inFd = -1;
        }
    }

    /** The next output line, or nothing when none comes within the timeout. */
    std::optional<std::string> readLine(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            // Lines already read are served first, even with a timeout of 0 or after the output
            // has ended. Text without a line feed is not returned.
            const std::size_t nl = buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || eof)
                return std::nullopt;
            pollfd pfd{outFd, POLLIN, 0};
            // A timeout and an interrupted call both go back to the top, where the time left
            // decides.
            if (poll(&pfd, 1, int(left)) <= 0)
                continue;
            char chunk[4096];
            // One read can bring several lines or a part of one; what is not returned now stays in
            // buffer for the next call. End of output and a read error both set eof.
            const ssize_t n = read(outFd, chunk, sizeof chunk);
            if (n <= 0)
                eof = true;
            else
                buffer.append(chunk, std::size_t(n));
        }
    }

    /** Reads lines up to and including the first one starting with prefix; empty when it does not come. */
    std::vector<std::string> readUntil(const std::string& prefix, int timeoutMs = 20000) {
        std::vector<std::string> seen;
        // One deadline covers all the lines together, so an engine that keeps printing info lines
        // cannot extend the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            // Once the time is up this asks with 0, which still hands out lines that are already
            // buffered.
            const auto line = readLine(int(std::max<long long>(left, 0)));
            // The lines seen so far are lost here: they have left the buffer and are not returned.
            // A later call goes on after them.
            if (!line)
                return {};
            seen.push_back(*line);
            if (line->rfind(prefix, 0) == 0)
                return seen;
        }
    }

    /** The exit status, or -1 when the process has not ended within the timeout. */
    int waitExit(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // With WNOHANG the call returns 0 while the engine still runs, and the loop looks
            // again after 5 ms. Success also collects the process, which exited records for the
            // destructor.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                // An engine ended by a signal gives 128 plus its number, such as 137 for SIGKILL
                // (9), so it cannot pass for a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(5000);
        }
        return -1;
    }

private:
    // Stays -1 when the pipes could not be made, and is -1 as well after a failed fork.
    pid_t pid = -1;
    // The two ends the test keeps: inFd writes to the engine's input and outFd reads its output.
    int inFd = -1;
    int outFd = -1;
    // Output that was read but not yet handed out as a line.
    std::string buffer;
    bool eof = false;
    bool exited = false;
    std::optional<std::string> firstLine;
};

/** A move in coordinate notation: from square, to square, an optional promotion letter. */
bool isMoveText(const std::string& s) {
    // The size is checked before the squares, so i + 1 reaches at most index 3. In "e7e8q" the
    // calls look at "e7" and "e8", and the q is found in "qrbn".
    auto square = [&](std::size_t i) { return s[i] >= 'a' && s[i] <= 'h' && s[i + 1] >= '1' && s[i + 1] <= '8'; };
    return (s.size() == 4 || (s.size() == 5 && std::string("qrbn").find(s[4]) != std::string::npos)) && square(0) &&
           square(2);
}

/** "bestmove MOVE" or "bestmove MOVE ponder MOVE", single spaces, nothing else. */
bool isBestmoveLine(const std::string& line) {
    std::istringstream words(line);
    std::string word, best, ponderWord, ponder, extra;
    // Words that are not there stay empty. Extraction skips any white space, so the line is put
    // together again with single spaces and compared: a double or trailing space makes it differ.
    // "bestmove e2e4 ponder" fails as well, since the rebuilt line ends in a space.
    words >> word >> best >> ponderWord >> ponder >> extra;
    const std::string rebuilt = word + " " + best + (ponderWord.empty() ? "" : " " + ponderWord + " " + ponder);
    return word == "bestmove" && isMoveText(best) && extra.empty() && rebuilt == line &&
           (ponderWord.empty() || (ponderWord == "ponder" && isMoveText(ponder)));
}

// Each comparison adds 1 or 0 to the count.
int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines)
        n += l.rfind(prefix, 0) == 0;
    return n;
}

}  // namespace

// A GUI may wait for a first line before it sends "uci".
TEST(UciSessionTest, NamesItselfAtOnceThenWaitsAndIdentifies) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    // An empty optional is unequal to any text, so a missing greeting fails here.
    EXPECT_EQ(engine.startLine(), "Zelphyr 1.04 by Ormsvard");
    // Nothing more may come within 300 ms: after its name the engine waits for input.
    EXPECT_FALSE(engine.readLine(300).has_value());
    engine.send("uci");
    const auto answer = engine.readUntil("uciok");
    // Two id lines, 13 options and uciok.
    ASSERT_EQ(answer.size(), 16u);
    EXPECT_EQ(answer[0], "id name Zelphyr 1.04");
    EXPECT_EQ(answer[1], "id author Ormsvard");
    EXPECT_EQ(answer[2], "option name Hash type spin default 16 min 1 max 2048");
    engine.send("isready");
    EXPECT_EQ(engine.readLine(5000), "readyok");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, GameOfShortSearches) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci");
    engine.readUntil("uciok");
    engine.send("ucinewgame");
    engine.send("position startpos moves e2e4");
    engine.send("go depth 4");
    const auto lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(isBestmoveLine(lines.back())) << lines.back();
    // Shows that the search really reached the depth asked for, not just that a move came back.
    EXPECT_GE(countPrefix(lines, "info depth 4 seldepth "), 1);

    engine.send("position startpos moves e2e4 e7e5");
    // The clock grants one second for twenty moves. The ten seconds below are only a limit for a
    // search that hangs.
    engine.send("go wtime 1000 btime 1000 winc 10 binc 10 movestogo 20");
    const auto second = engine.readUntil("bestmove", 10000);
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(isBestmoveLine(second.back())) << second.back();
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

// The mate is castling, sent as the king taking its rook, in the pv too.
TEST(UciSessionTest, Chess960CastlingAsKingTakesRook) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("setoption name UCI_Chess960 value true");
    // Castling puts the king on c1 and the rook on d1, where it checks the king on d8. Black's own
    // rooks and pawns fill c8, e8, c7 and e7, the rook and the knight on b6 cover d7, and no black
    // piece can step in between: mate in one.
    engine.send("position fen 2rkr3/2p1p3/1N6/8/8/8/8/RK6 w A - 0 1");
    engine.send("go depth 3");
    const auto lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove b1a1");
    const std::string pvEnd = " pv b1a1";
    // The pv must end with the castling move. The size is compared first because the subtraction
    // would wrap round on a shorter line.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(" score mate 1 ") != std::string::npos && l.size() > pvEnd.size() &&
               l.compare(l.size() - pvEnd.size(), pvEnd.size(), pvEnd) == 0;
    }));
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, InfoLinesCarrySeldepthAndHashfull) {
    // Group 1 is the depth and group 2 the selective depth. The pattern has to match the whole
    // line and wants at least one move in the pv.
    const std::regex pvLine(
        "info depth ([0-9]+) seldepth ([0-9]+) score (cp|mate) -?[0-9]+( upperbound| lowerbound)? "
        "time [0-9]+ nodes [0-9]+ nps [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    const std::regex statsLine("info nodes [0-9]+ nps [0-9]+ hashfull ([0-9]+) time [0-9]+");
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("position startpos moves e2e4 e7e5 g1f3");
    engine.send("go movetime 1500");  // a second and more: the stats line comes from inside the tree too
    const auto lines = engine.readUntil("bestmove", 10000);
    ASSERT_FALSE(lines.empty());
    int pvLines = 0;
    std::vector<int> hashFull;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, pvLine)) {
            pvLines++;
            EXPECT_GE(std::stoi(m[2]), std::stoi(m[1])) << line;
        } else if (std::regex_match(line, m, statsLine)) {
            hashFull.push_back(std::stoi(m[1]));
        } else {
            // Other info lines are let through, but a line with a depth and a score, or one that
            // starts with "info nodes ", must match its pattern. A changed format therefore fails
            // here instead of only lowering the counts.
            EXPECT_TRUE(line.rfind("info depth ", 0) != 0 || line.find(" score ") == std::string::npos) << line;
            EXPECT_EQ(line.rfind("info nodes ", 0), std::string::npos) << line;
        }
    }
    EXPECT_GE(pvLines, 5);
    ASSERT_GE(hashFull.size(), 2u);
    // hashfull is given in thousandths, so 1000 is a full table. The last value must be above 0,
    // as the search has stored entries by then.
    for (int h : hashFull)
        EXPECT_LE(h, 1000);
    EXPECT_GT(hashFull.back(), 0);
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, IsreadyDuringASearchAndStop) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("position startpos");
    // This search does not end by itself, so a bestmove before the stop would be wrong. The answer
    // to isready comes while it runs.
    engine.send("go infinite");
    engine.send("isready");
    const auto before = engine.readUntil("readyok", 5000);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(countPrefix(before, "bestmove"), 0);
    engine.send("stop");
    // The second readyok marks the point by which the stopped search must have given its move.
    engine.send("isready");
    const auto after = engine.readUntil("readyok", 5000);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(countPrefix(after, "bestmove"), 1);  // out before the next command is read
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, GoWhileSearchingGivesOneBestmoveEach) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("position startpos");
    // A go that arrives during a search ends that search, which still owes its bestmove. Four go
    // commands therefore give four answers: the infinite one, depth 2, the ponder search and the
    // 50 ms one.
    engine.send("go infinite");
    engine.send("go depth 2");
    engine.send("go ponder wtime 10000 btime 10000");
    engine.send("ponderhit");
    engine.send("go movetime 50");
    engine.send("isready");
    auto lines = engine.readUntil("readyok", 10000);
    ASSERT_FALSE(lines.empty());
    // The 50 ms search may still run when readyok comes. If its answer was already among the lines
    // before, this waits out its time and adds nothing; the total is 4 either way.
    auto rest = engine.readUntil("bestmove", 10000);  // the last search's answer
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(countPrefix(lines, "bestmove"), 4);
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, QuitAndEndOfInputDuringASearchEndCleanly) {
    {
        // The block ends this engine before the next one is started.
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.send("go infinite");
        engine.send("quit");
        const auto lines = engine.readUntil("bestmove", 5000);
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(engine.waitExit(5000), 0);
    }
    {
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        // No position was sent, so the engine searches the one it starts with.
        engine.send("go ponder infinite");
        // After this no stop or ponderhit can arrive, so the end of input has to end the search,
        // print its move and let the engine exit with 0.
        engine.closeInput();
        const auto lines = engine.readUntil("bestmove", 5000);
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(engine.waitExit(5000), 0);
    }
}

TEST(UciSessionTest, MalformedInputIsIgnored) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    // Unknown words, raw bytes, a very long word, options without a usable value, positions
    // without a usable FEN or with an illegal move, and commands that need a running search.
    const std::vector<std::string> garbage = {
        "",
        "   \t ",
        "xyzzy plugh",
        std::string("\x01\x02\xff\xfe\x80 go\x7f"),
        std::string(200000, 'a'),
        "setoption",
        "setoption name",
        "setoption name Hash value lots",
        "setoption name Hash value -7",
        "position",
        "position fen",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 99999999999",
        "position startpos moves e2e4 e7e5 e1e8 d2d4",
        "ponderhit",
        "stop",
    };
    for (const std::string& line : garbage)
        engine.send(line);
    // Works as a marker: whatever the lines above had printed would come before readyok. A single
    // line, readyok itself, shows that they were silent.
    engine.send("isready");
    const auto lines = engine.readUntil("readyok", 10000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 1u) << lines.front();

    // The legal moves before the illegal one stay: White is to move after e2e4 e7e5.
    engine.send("position startpos moves e2e4 e7e5 e1e8 d2d4");
    // e7e5 is not a move for White, so d2d4 is the only one left to choose. Had the d2d4 after the
    // illegal move been played, Black would be to move and this answer could not come.
    engine.send("go depth 1 searchmoves d2d4 e7e5");
    const auto best = engine.readUntil("bestmove");
    ASSERT_FALSE(best.empty());
    // "bestmove d2d4" is 13 characters; a ponder move after it is left out of the comparison.
    EXPECT_EQ(best.back().substr(0, 13), "bestmove d2d4");

    std::string longGame = "position startpos moves";
    // 2000 rounds of four knight moves are 8000 half-moves on one line of about 40,000 characters.
    // They end in the start position, where a normal search must still work.
    for (int i = 0; i < 2000; i++)
        longGame += " b1c3 b8c6 c3b1 c6b8";
    engine.send(longGame);
    engine.send("go depth 2");
    const auto afterLong = engine.readUntil("bestmove");
    ASSERT_FALSE(afterLong.empty());
    EXPECT_TRUE(isBestmoveLine(afterLong.back())) << afterLong.back();
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, ExtremeNumbersAreSafe) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    // The ends of the int range, negative clocks and 0 moves to go, which must not break the time
    // calculation.
    for (const char* go : {"go mate 2000000000", "go wtime 2147483647 winc 2147483647 btime 2147483647",
                           "go wtime -2147483648 btime -2147483648 movestogo -2147483648",
                           "go movestogo 0 wtime 100 btime 100", "go nodes 2147483647", "go depth 2147483647"}) {
        engine.send("position startpos");
        engine.send(go);
        // Sent right behind the go, so the search may have hardly begun. It still has to answer
        // with a real move, not with 0000.
        engine.send("stop");
        const auto lines = engine.readUntil("bestmove", 10000);
        ASSERT_FALSE(lines.empty()) << go;
        EXPECT_TRUE(isBestmoveLine(lines.back())) << go << ": " << lines.back();
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, NoLegalMoveAnswersNullMoveWhenTheSearchWouldEnd) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    // Black is in checkmate: the queen on g7 gives check and is covered by the king on g6.
    engine.send("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    engine.send("go infinite");
    EXPECT_FALSE(engine.readLine(300).has_value());  // held like any infinite search
    engine.send("stop");
    // The null move is the very first line, so no info line goes before it.
    EXPECT_EQ(engine.readLine(5000), "bestmove 0000");
    // Stalemate: the king on h8 is not attacked, but the queen on f7 and the king on g6 cover all
    // its squares.
    engine.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    engine.send("go ponder wtime 10000 btime 10000");
    EXPECT_FALSE(engine.readLine(300).has_value());
    engine.send("ponderhit");
    EXPECT_EQ(engine.readLine(5000), "bestmove 0000");
    // The same stalemate without ponder: nothing holds the answer back now.
    engine.send("go wtime 10000 btime 10000");
    EXPECT_EQ(engine.readLine(5000), "bestmove 0000");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, EveryGoIsAnsweredOnce) {
    // Numbers that are too large clamp; a malformed or missing one counts as not given.
    struct Case {
        std::string go;
        bool endsByItself;  // otherwise it runs until stop
    };
    // In the rows marked false the number is clamped to a huge limit, so the search is still
    // running when the test looks. In the others no number or only wtime is left, and the engine
    // must find an end without a stop.
    const Case cases[] = {
        {"go wtime 3000000000 btime 3000000000", false},
        {"go depth 9223372036854775807", false},
        {"go depth " + std::string(100000, '9'), false},
        {"go movetime 99999999999999999999", false},
        {"go nodes 1e6", true},
        {"go wtime 1000.5 btime 1000.5", true},
        {"go depth abc", true},
        {"go depth", true},
        {"go wtime 5000 btime", true},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    for (const Case& c : cases) {
        engine.send("position startpos");
        engine.send(c.go);
        if (!c.endsByItself) {
            // Watches for 200 ms that no bestmove comes. The info lines read meanwhile are
            // dropped, which does no harm, as only the bestmove matters. The message is cut to 40
            // characters because one go is 100,000 digits long.
            EXPECT_FALSE(engine.readUntil("bestmove", 200).size()) << c.go.substr(0, 40);
            engine.send("stop");
        }
        ASSERT_FALSE(engine.readUntil("bestmove", 10000).empty()) << c.go.substr(0, 40);
        // Checks the "once": no second bestmove may come between the first and readyok.
        engine.send("isready");
        const auto after = engine.readUntil("readyok", 10000);
        ASSERT_FALSE(after.empty()) << c.go.substr(0, 40);
        EXPECT_EQ(countPrefix(after, "bestmove"), 0) << c.go.substr(0, 40);
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, ClockOrMovetimeBoundsDepthNodesAndMateSearches) {
    // Depth 7 here runs for many seconds: the check and mate-threat extensions explode.
    const char* explosive = "position fen 8/1Q4nk/5ppp/8/P2B1P1P/5K2/2q2PB1/6r1 w - - 18 45";
    struct Case {
        const char* go;
        int answerWithinMs;  // the time the command grants, with room for process start-up
    };
    // Each command names a clock or a move time next to a depth, mate or node limit that would
    // take far longer. White is to move, so wtime is the clock that counts.
    const Case cases[] = {
        {"go depth 7 wtime 2000 btime 2000", 2000},
        {"go movetime 100 depth 7", 1000},
        {"go mate 10 wtime 3000 btime 3000 winc 100 binc 100", 3000},
        {"go wtime 1000 btime 1000 nodes 100000000", 1000},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    // Waits until the engine is up, so that start-up does not eat into the first time limit. The
    // same process then serves all the cases.
    engine.send("isready");
    ASSERT_EQ(engine.readLine(5000), "readyok");
    for (const Case& c : cases) {
        engine.send(explosive);
        engine.send(c.go);
        // The timeout is the actual check: a late answer gives an empty list.
        const auto lines = engine.readUntil("bestmove", c.answerWithinMs);
        ASSERT_FALSE(lines.empty()) << c.go;
        EXPECT_TRUE(isBestmoveLine(lines.back())) << c.go << ": " << lines.back();
        engine.send("stop");
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}

TEST(UciSessionTest, MemoryStaysLowForLongLinesAndResentHash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Memory added by the sanitizer would count as the engine's own.
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine hide the engine's own peak";
#endif
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("isready");
    ASSERT_EQ(engine.readLine(5000), "readyok");
    // Taken after readyok, so what start-up needs is part of the base and the limits below measure
    // only the growth.
    const long base = engine.peakResidentKB();
    ASSERT_GT(base, 0);

    // A 32 MB line is dropped whole without being kept: the go on it does not run.
    engine.send("go depth 1 " + std::string(32 << 20, 'x'));
    engine.send("isready");
    const auto lines = engine.readUntil("readyok", 10000);
    // Just readyok: a go that ran would have put a bestmove before it.
    ASSERT_EQ(lines.size(), 1u) << lines.front();
    EXPECT_LT(engine.peakResidentKB(), base + 8 * 1024);

    // Hash 128 is a 64 MiB table. Sent again it is emptied in place; a larger one is
    // allocated only once the old one is gone.
    for (const char* size : {"128", "128", "256"}) {
        engine.send(std::string("setoption name Hash value ") + size);
        // Waits until the table has its new size before the next one is asked for.
        engine.send("isready");
        ASSERT_EQ(engine.readLine(10000), "readyok");
    }
    // The limit is 160 MiB above the base. An old table of 64 MiB kept next to a new one of 128
    // MiB would make 192 when both are in use, and would show in the peak.
    EXPECT_LT(engine.peakResidentKB(), base + (128 + 32) * 1024);
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}
