#include "uci/UCIProtocol.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>

#include "chess/EngineName.h"
#include "chess/NumberFormatError.h"
#include "chess/Piece.h"
#include "chess/TextIO.h"
#include "chess/UndoInfo.h"
#include "uci/LineOutput.h"

namespace uci {

using chess::Move;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::TextIO;

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string toLower(const std::string& s) {
    std::string ret = s;
    for (char& c : ret)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ret;
}

/** The tokens of [begin, end) lower-cased and joined by single spaces. */
std::string joinLower(const std::vector<std::string>& tokens, std::size_t begin, std::size_t end) {
    std::string ret;
    for (std::size_t i = begin; i < end; i++) {
        if (!ret.empty())
            ret += ' ';
        ret += toLower(tokens[i]);
    }
    return ret;
}

/** The number after a go keyword; a keyword at the end of the line abandons the command. */
int numberAfter(const std::vector<std::string>& tokens, std::size_t& i) {
    if (i + 1 >= tokens.size())
        throw chess::NumberFormatError("");
    return chess::NumberFormatError::parseInt(tokens[++i]);
}

} // namespace

UCIProtocol::UCIProtocol() : pos(TextIO::readFEN(TextIO::startPosFEN)) {}

UCIProtocol::~UCIProtocol() = default;

void UCIProtocol::main(const std::vector<std::string>& args) {
    UCIProtocol protocol;
    protocol.mainLoop(std::cin, std::cout, args.empty());
}

void UCIProtocol::mainLoop(std::istream& is, std::ostream& os, bool autoStart) {
    if (autoStart)
        handleCommand("uci", os);
    std::string line;
    while (!quit && std::getline(is, line))
        handleCommand(line, os);
    // End of input: a search waiting for "stop" would otherwise keep the process alive.
    if (engine)
        engine->stopSearch();
}

void UCIProtocol::handleCommand(const std::string& cmdLine, std::ostream& os) {
    try {
        dispatch(tokenize(cmdLine), os);
    } catch (const std::exception&) {
        // A command that fails to parse is abandoned; what it did before the failure stays done.
    }
}

void UCIProtocol::dispatch(const std::vector<std::string>& tokens, std::ostream& os) {
    const std::string& cmd = tokens[0];
    if (cmd == "uci") {
        printUciAnswer(os);
    } else if (cmd == "isready") {
        initEngine(os);
        LineOutput::println(os, "readyok");
    } else if (cmd == "setoption") {
        stopRunningSearch();
        initEngine(os);
        handleSetOption(tokens, os);
    } else if (cmd == "ucinewgame") {
        if (engine)
            engine->newGame();
    } else if (cmd == "position") {
        stopRunningSearch();
        handlePosition(tokens);
    } else if (cmd == "go") {
        stopRunningSearch();
        handleGo(tokens, os);
    } else if (cmd == "stop") {
        if (engine)
            engine->stopSearch();
    } else if (cmd == "ponderhit") {
        if (engine)
            engine->ponderHit();
    } else if (cmd == "quit") {
        if (engine)
            engine->stopSearch();
        quit = true;
    }
}

void UCIProtocol::stopRunningSearch() {
    if (engine)
        engine->stopSearch();
}

void UCIProtocol::initEngine(std::ostream& os) {
    if (!engine)
        engine = std::make_unique<EngineControl>(os);
}

void UCIProtocol::printUciAnswer(std::ostream& os) {
    LineOutput::println(os, std::string("id name ") + chess::engineName);
    LineOutput::println(os, "id author Ormsvard");
    EngineControl::printOptions(os);
    LineOutput::println(os, "uciok");
}

std::vector<std::string> UCIProtocol::tokenize(const std::string& cmdLine) {
    // Trimming drops every control character as well as the blank.
    std::size_t begin = 0;
    std::size_t end = cmdLine.size();
    while (begin < end && static_cast<unsigned char>(cmdLine[begin]) <= ' ')
        begin++;
    while (end > begin && static_cast<unsigned char>(cmdLine[end - 1]) <= ' ')
        end--;

    std::vector<std::string> tokens;
    std::size_t i = begin;
    while (i < end) {
        std::size_t j = i;
        while (j < end && !isSpace(cmdLine[j]))
            j++;
        tokens.push_back(cmdLine.substr(i, j - i));
        while (j < end && isSpace(cmdLine[j]))
            j++;
        i = j;
    }
    if (tokens.empty())
        tokens.emplace_back();
    return tokens;
}

std::optional<Move> UCIProtocol::stringToMove(const std::string& move) {
    if (move.size() != 4 && move.size() != 5)
        return std::nullopt;
    auto square = [&](std::size_t i) {
        const char f = move[i];
        const char r = move[i + 1];
        if (f < 'a' || f > 'h' || r < '1' || r > '8')
            return -1;
        return (f - 'a') + 8 * (r - '1');
    };
    const int from = square(0);
    const int to = square(2);
    if (from < 0 || to < 0)
        return std::nullopt;

    int promoteTo = Piece::EMPTY;
    if (move.size() == 5) {
        const int rank = Position::getY(to);
        if (rank != 7 && rank != 0)
            return std::nullopt;
        const bool white = rank == 7;
        switch (move[4]) {
        case ' ':
            promoteTo = Piece::EMPTY;
            break;
        case 'q':
            promoteTo = white ? Piece::WQUEEN : Piece::BQUEEN;
            break;
        case 'r':
            promoteTo = white ? Piece::WROOK : Piece::BROOK;
            break;
        case 'b':
            promoteTo = white ? Piece::WBISHOP : Piece::BBISHOP;
            break;
        case 'n':
            promoteTo = white ? Piece::WKNIGHT : Piece::BKNIGHT;
            break;
        default:
            return std::nullopt;
        }
    }
    return Move(from, to, promoteTo);
}

std::optional<std::pair<std::string, std::string>> UCIProtocol::parseSetOption(
    const std::vector<std::string>& tokens) {
    if (tokens.size() < 2)
        return std::nullopt;
    const std::string& nameKey = tokens[1];
    if (nameKey.size() < 4 || nameKey.compare(nameKey.size() - 4, 4, "name") != 0)
        return std::nullopt;
    std::size_t idx = 2;
    while (idx < tokens.size() && tokens[idx] != "value")
        idx++;
    std::string name = joinLower(tokens, 2, idx);
    std::string value;
    if (idx < tokens.size())
        value = joinLower(tokens, idx + 1, tokens.size());
    return std::make_pair(std::move(name), std::move(value));
}

void UCIProtocol::handleSetOption(const std::vector<std::string>& tokens, std::ostream&) {
    if (const auto option = parseSetOption(tokens))
        engine->setOption(option->first, option->second);
}

bool UCIProtocol::isLegal(Position& p, const Move& m) {
    const MoveList legal = moveGen.legalMoves(p);
    return std::any_of(legal.begin(), legal.end(), [&](const Move& x) { return x.equals(m); });
}

void UCIProtocol::handlePosition(const std::vector<std::string>& tokens) {
    if (tokens.size() < 2)
        return;
    std::string fen;
    std::size_t idx;
    if (tokens[1] == "startpos") {
        fen = TextIO::startPosFEN;
        idx = 2;
    } else if (tokens[1] == "fen") {
        idx = 2;
        while (idx < tokens.size() && tokens[idx] != "moves") {
            if (!fen.empty())
                fen += ' ';
            fen += tokens[idx];
            idx++;
        }
    } else {
        return;
    }

    Position newPos = TextIO::readFEN(fen);  // a rejected FEN throws and changes nothing
    pos = newPos;
    moves.clear();
    if (idx < tokens.size() && tokens[idx] == "moves") {
        // An illegal move would corrupt the position when it is played, so it ends the list too.
        chess::UndoInfo ui;
        for (std::size_t i = idx + 1; i < tokens.size(); i++) {
            const std::optional<Move> m = stringToMove(tokens[i]);
            if (!m || !isLegal(newPos, *m))
                break;
            newPos.makeMove(*m, ui);
            moves.push_back(*m);
        }
    }
}

SearchParams UCIProtocol::parseGo(const std::vector<std::string>& tokens, bool& ponder) {
    SearchParams sPar;
    ponder = false;
    std::size_t i = 1;
    while (i < tokens.size()) {
        const std::string& key = tokens[i];
        if (key == "searchmoves") {
            i++;
            while (i < tokens.size()) {
                const std::optional<Move> m = stringToMove(tokens[i]);
                if (!m)
                    break;
                sPar.searchMoves.push_back(*m);
                i++;
            }
            continue;  // the token that did not parse is read as a keyword
        }
        if (key == "ponder")
            ponder = true;
        else if (key == "wtime")
            sPar.wTime = numberAfter(tokens, i);
        else if (key == "btime")
            sPar.bTime = numberAfter(tokens, i);
        else if (key == "winc")
            sPar.wInc = numberAfter(tokens, i);
        else if (key == "binc")
            sPar.bInc = numberAfter(tokens, i);
        else if (key == "movestogo")
            sPar.movesToGo = numberAfter(tokens, i);
        else if (key == "depth")
            sPar.depth = numberAfter(tokens, i);
        else if (key == "nodes")
            sPar.nodes = numberAfter(tokens, i);
        else if (key == "mate")
            sPar.mate = numberAfter(tokens, i);
        else if (key == "movetime")
            sPar.moveTime = numberAfter(tokens, i);
        else if (key == "infinite")
            sPar.infinite = true;
        i++;
    }
    return sPar;
}

void UCIProtocol::handleGo(const std::vector<std::string>& tokens, std::ostream& os) {
    initEngine(os);
    bool ponder = false;
    const SearchParams sPar = parseGo(tokens, ponder);
    if (ponder)
        engine->startPonder(pos, moves, sPar);
    else
        engine->startSearch(pos, moves, sPar);
}

} // namespace uci
