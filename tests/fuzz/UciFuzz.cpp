// A session of UCI lines is fed to the command handler. Searches are kept tiny
// by capping the limits of every go line, and the session always ends with
// stop. Afterwards: the protocol's position has an exact key, no search runs,
// every go got exactly one bestmove, and every bestmove,
// ponder move and PV move is legal in the position that search was given.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "chess/board/DecimalNumber.h"
#include "tests/fuzz/FuzzCheck.h"
#include "uci/EngineControl.h"
#include "uci/UCIProtocol.h"

using namespace chess;
using uci::UCIProtocol;

namespace {

/** Collects whole output lines; the search thread writes here too. */
class LineCollector : public std::streambuf {
public:
    std::vector<std::string> takeLines() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(lines);
    }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return 0;
        std::lock_guard<std::mutex> lock(mutex);
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += char(c);
        }
        return c;
    }

private:
    std::mutex mutex;
    std::string current;
    std::vector<std::string> lines;
};

bool parseNumber(const std::string& s, long long& value) {
    const std::optional<std::int64_t> v = chess::DecimalNumber::parse(s);
    if (v)
        value = *v;
    return v.has_value();
}

/** The cap of each go keyword's number; winc, binc and movestogo keep theirs (they only enter arithmetic). */
long long capFor(const std::string& keyword) {
    if (keyword == "depth")
        return 2;
    if (keyword == "mate")
        return 2;
    if (keyword == "nodes")
        return 600;
    if (keyword == "movetime")
        return 12;  // 2 ms of search after the fixed-time margin
    if (keyword == "wtime" || keyword == "btime")
        return 1200;
    return -1;
}

/** Keeps a search tiny and the table small; other lines pass unchanged. */
std::string boundLine(const std::string& line) {
    const std::vector<std::string> tokens = UCIProtocol::tokenize(line);
    if (tokens[0] == "go") {
        std::string out = "go";
        for (std::size_t i = 1; i < tokens.size(); i++) {
            out += ' ';
            out += tokens[i];
            long long value;
            const long long cap = capFor(tokens[i]);
            if (cap >= 0 && i + 1 < tokens.size() && parseNumber(tokens[i + 1], value)) {
                out += ' ' + std::to_string(std::min(value, cap));
                i++;
            }
        }
        return out;
    }
    if (tokens[0] == "setoption") {
        // Every number becomes 1 or 2: Hash sizes stay tiny, yet a size can still change or repeat.
        std::string out;
        for (std::size_t i = 0; i < line.size(); i++) {
            const bool digit = std::isdigit(static_cast<unsigned char>(line[i]));
            if (!digit)
                out += line[i];
            else if (i == 0 || !std::isdigit(static_cast<unsigned char>(line[i - 1])))
                out += line[i] % 2 == 0 ? '2' : '1';
        }
        return out;
    }
    return line;
}

struct ExpectedSearch {
    Position pos;
    std::string goLine;
};

bool isLegalIn(Position pos, const std::string& text, Move& move) {
    const std::optional<Move> m = UCIProtocol::stringToMove(text);
    if (!m)
        return false;
    for (const Move& legal : fuzz::legalMoves(pos)) {
        if (legal.equals(*m)) {
            move = legal;
            return true;
        }
    }
    return false;
}

/** Checks the PV of an info line move by move from pos. */
void checkPv(Position pos, const std::vector<std::string>& tokens, const std::string& line) {
    auto at = std::find(tokens.begin(), tokens.end(), "pv");
    if (at == tokens.end())
        return;
    for (++at; at != tokens.end(); ++at) {
        Move m;
        fuzz::check(isLegalIn(pos, *at, m), "PV move is legal", fuzz::describe(pos) + " : " + line);
        UndoInfo ui;
        pos.makeMove(m, ui);
    }
}

void checkOutput(const std::vector<std::string>& lines, const std::vector<ExpectedSearch>& searches) {
    std::size_t next = 0;  // the search the next bestmove belongs to
    for (const std::string& line : lines) {
        const std::vector<std::string> tokens = UCIProtocol::tokenize(line);
        if (tokens[0] == "info") {
            fuzz::check(next < searches.size(), "info line only during a search", line);
            checkPv(searches[next].pos, tokens, line);
        } else if (tokens[0] == "bestmove") {
            fuzz::check(next < searches.size(), "one bestmove per go", line);
            const ExpectedSearch& s = searches[next++];
            fuzz::check(tokens.size() >= 2, "bestmove names a move", line);
            Move best;
            if (tokens[1] == "0000") {
                // Allowed only when there is nothing to play.
                fuzz::check(fuzz::legalMoves(const_cast<Position&>(s.pos)).empty() ||
                                s.goLine.find("searchmoves") != std::string::npos,
                            "bestmove 0000 only without root moves", fuzz::describe(s.pos) + " : " + s.goLine);
                continue;
            }
            fuzz::check(isLegalIn(s.pos, tokens[1], best), "bestmove is legal",
                        fuzz::describe(s.pos) + " : " + s.goLine + " -> " + line);
            if (tokens.size() >= 4 && tokens[2] == "ponder") {
                Position after = s.pos;
                UndoInfo ui;
                after.makeMove(best, ui);
                Move reply;
                fuzz::check(isLegalIn(after, tokens[3], reply), "ponder move is legal",
                            fuzz::describe(s.pos) + " : " + line);
            }
        }
    }
    fuzz::check(next == searches.size(), "every search answered with bestmove",
                std::to_string(next) + " of " + std::to_string(searches.size()));
}

/**
 * One protocol for the process: building a fresh engine and its 16 MB table for every input took
 * two thirds of the run. Each input still starts from the same state: no search (the previous
 * input ended with stop), options at their defaults, a cleared 1 MB table and the start position.
 * A quit line ends the input without reaching the protocol, which it would end for good (the
 * session tests cover quit itself).
 */
class SharedProtocol {
public:
    SharedProtocol() : os(&collector) {}

    UCIProtocol& reset() {
        if (!protocol)
            protocol = std::make_unique<UCIProtocol>();
        // Resetting the options rebuilds the table, so only after an input that set one.
        if (optionsSet) {
            for (const char* line : {"setoption name Hash value 1", "setoption name OwnBook value false",
                                     "setoption name Ponder value true", "setoption name UCI_AnalyseMode value false"})
                protocol->handleCommand(line, os);
            optionsSet = false;
        }
        protocol->handleCommand("ucinewgame", os);
        protocol->handleCommand("position startpos", os);
        collector.takeLines();
        return *protocol;
    }

    LineCollector collector;
    std::ostream os;
    bool optionsSet = true;

private:
    std::unique_ptr<UCIProtocol> protocol;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048)
        return -1;
    std::vector<std::string> input;
    {
        std::string text(reinterpret_cast<const char*>(data), size);
        std::istringstream is(text);
        std::string line;
        while (std::getline(is, line) && input.size() < 24)
            input.push_back(boundLine(line));
    }

    static SharedProtocol shared;
    UCIProtocol& protocol = shared.reset();
    std::ostream& os = shared.os;
    std::vector<ExpectedSearch> searches;
    for (const std::string& line : input) {
        const std::string command = UCIProtocol::tokenize(line)[0];
        if (command == "quit")
            break;
        shared.optionsSet = shared.optionsSet || command == "setoption";
        protocol.handleCommand(line, os);
        fuzz::checkConsistent(protocol.getPos(), "after a UCI line");

        // Every go starts exactly one search, in the engine's position.
        if (command == "go") {
            fuzz::check(protocol.getEngine() != nullptr, "go creates the engine", line);
            fuzz::checkConsistent(protocol.getEngine()->getPos(), "engine position");
            searches.push_back({protocol.getEngine()->getPos(), line});
        }
    }
    protocol.handleCommand("stop", os);
    fuzz::check(protocol.getEngine() && !protocol.getEngine()->isSearching(), "no search runs after stop");
    checkOutput(shared.collector.takeLines(), searches);
    return 0;
}
