// Lines typed at the text-mode prompt go to the game's command handler, with a
// human player that never reads the console and a computer player that only
// searches in test suites (a few milliseconds each). After every line the game
// record must hold together: an exact key, lists of one length, and moves that
// unmake back to the start and replay legally to the current position, with the
// taken-back moves still playable.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "chess/board/NumberFormatError.h"
#include "chess/game/ComputerPlayer.h"
#include "chess/textmode/Game.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace chess;

namespace {

class SilentHuman : public Player {
public:
    void useBook(bool) override {}
    void timeLimit(int, int) override {}
    bool isHumanPlayer() const override { return true; }
    std::string getCommand(Position, bool, const std::vector<Position>&) override { return "quit"; }
    void clearTT() override {}
};

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

/** Suite files the testsuite command is pointed at, written once per process. */
struct SuiteFiles {
    std::string good, bad, missing;
    SuiteFiles() {
        char dirTemplate[] = "/tmp/zelphyr-fuzz-XXXXXX";
        const std::string dir = mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
        good = dir + "/good.epd";
        bad = dir + "/bad.epd";
        missing = dir + "/missing.epd";
        std::ofstream(good) << "# two positions\n\n"
                            << "4k3/8/8/8/8/8/8/R3K3 w Q - bm Ra8+ Kd2; id \"mate soon\"\n"
                            << "4k3/8/8/8/8/8/8/R3K3 b - - bm Kd7 Ke7;\n"
                            << "4k3/8/8/8/8/8/8/R3K3 w - - 0 1 bm Qh5;\n";
        std::ofstream(bad) << "4k3/8/8/8/8/8/8/R3K3 w - - 0 1 no best move here\n"
                           << "4k3/8/8/8/8/8/8/R3K3 w - - x 1 bm Ra8;\n";
    }
};

/**
 * Lines that would block on the console or search for long are bounded: "uci"
 * would take over standard input, a test suite gets one of our files and
 * at most 5 ms per position, and its searches at most 4 threads.
 */
std::optional<std::string> boundLine(const std::string& line, const SuiteFiles& files) {
    if (line == "uci")
        return std::nullopt;
    const std::string threads = "threads ";
    if (line.compare(0, threads.size(), threads) == 0) {
        const std::optional<int> n = DecimalNumber::parseInt(line.substr(threads.size()));
        // Counts out of range stay: their failure path is worth exercising.
        return n && *n > 4 && *n <= Engine::MAX_THREADS ? threads + "4" : line;
    }
    const std::string suite = "testsuite ";
    if (line.compare(0, suite.size(), suite) != 0)
        return line;
    const std::string arg = line.substr(suite.size());
    const std::size_t space = arg.find(' ');
    const std::string name = arg.substr(0, space);
    const std::string& file = name.empty()       ? files.missing
                              : name[0] % 3 == 0 ? files.good
                              : name[0] % 3 == 1 ? files.bad
                                                 : files.missing;
    if (space == std::string::npos)
        return suite + file;
    std::string time = arg.substr(space + 1);
    try {
        time = std::to_string(std::min(NumberFormatError::parseInt(time), 5));
    } catch (const NumberFormatError&) {
        // The malformed time stays: its failure path is worth exercising.
    }
    return suite + file + " " + time;
}

/** What a line can change in the record; the full replay runs only when it changed. */
struct RecordState {
    std::size_t moves;
    int currentMove;
    std::uint64_t key;
    bool operator==(const RecordState&) const = default;
};

RecordState stateOf(const Game& game) {
    return {game.moveList.size(), game.currentMove, std::uint64_t(game.pos.zobristHash())};
}

void checkGame(Game& game, const std::string& line, bool changed) {
    const std::size_t n = game.moveList.size();
    fuzz::check(game.uiInfoList.size() == n && game.drawOfferList.size() == n, "record lists agree", line);
    fuzz::check(game.currentMove >= 0 && std::size_t(game.currentMove) <= n, "current move in range", line);
    fuzz::checkConsistent(game.pos, "game position");
    (void)game.getMoveListString();
    (void)game.getGameStateString();
    if (!changed)
        return;

    // Unmake back to the start of the record, then replay: every move legal, same position.
    Position p = game.pos;
    for (int i = game.currentMove - 1; i >= 0; i--) {
        p.unMakeMove(game.moveList[i], game.uiInfoList[i]);
        fuzz::checkConsistent(p, "unmade record");
    }
    for (std::size_t i = 0; i < n; i++) {
        bool legal = false;
        for (const Move& m : fuzz::legalMoves(p))
            legal = legal || m.equals(game.moveList[i]);
        fuzz::check(legal, "recorded move is legal", fuzz::describe(p) + " after " + line);
        UndoInfo ui;
        p.makeMove(game.moveList[i], ui);
        if (i + 1 == std::size_t(game.currentMove))
            fuzz::check(p == game.pos, "replayed record reaches the game position", line);
    }
    for (const Position& h : game.getHistory())
        fuzz::checkConsistent(h, "history position");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SuiteFiles files;
    if (size > 2048)
        return -1;
    NullBuffer nullBuffer;
    std::ostream out(&nullBuffer);
    std::streambuf* const coutBuffer = std::cout.rdbuf(&nullBuffer);

    // One computer player for the process: its table is costly to build. The
    // settings a line may change are put back for every input.
    static ComputerPlayer computer;
    computer.verbose = false;
    computer.timeLimit(5, 5);
    computer.useBook(true);
    computer.setEngineSettings({});
    SilentHuman human;
    Game game(&human, &computer, out);  // starts with "new"

    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int count = 0; count < 32 && std::getline(is, line); count++) {
        const std::optional<std::string> bounded = boundLine(line, files);
        if (!bounded)
            continue;
        const RecordState before = stateOf(game);
        game.processString(*bounded);
        checkGame(game, *bounded, !(stateOf(game) == before));
    }
    std::cout.rdbuf(coutBuffer);
    return 0;
}
