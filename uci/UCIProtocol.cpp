#include "uci/UCIProtocol.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "chess/board/ChessParseError.h"
#include "chess/board/DecimalNumber.h"
#include "chess/board/IntClamp.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/NumberFormatError.h"
#include "chess/board/Piece.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "chess/board/UndoInfo.h"
#include "chess/engine/EngineName.h"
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

/** The tokens of [begin, end) lower-cased and joined by single spaces. */
std::string joinLower(const std::vector<std::string>& tokens, std::size_t begin, std::size_t end) {
    std::string ret;
    for (std::size_t i = begin; i < end; i++) {
        if (!ret.empty())
            ret += ' ';
        ret += chess::toLower(tokens[i]);
    }
    return ret;
}

/**
 * The number after the go keyword at i, clamped to an int; i then moves onto it. Nothing when the
 * line ends or the next token is no number: the keyword counts as not given, and that token is
 * read as a keyword in its turn.
 */
std::optional<int> numberAfter(const std::vector<std::string>& tokens, std::size_t& i) {
    if (i + 1 >= tokens.size())
        return std::nullopt;
    const std::optional<std::int64_t> v = chess::DecimalNumber::parse(tokens[i + 1]);
    if (!v)
        return std::nullopt;
    i++;
    return chess::clampToInt(*v);
}

/** Stores the number after a go keyword; a keyword without one leaves the field as it was. */
void readNumber(const std::vector<std::string>& tokens, std::size_t& i, int& field) {
    if (const std::optional<int> v = numberAfter(tokens, i))
        field = *v;
}

}  // namespace

UCIProtocol::UCIProtocol() : pos(TextIO::readFEN(TextIO::startPosFEN)) {}

UCIProtocol::~UCIProtocol() = default;

void UCIProtocol::main(const std::vector<std::string>& args) {
    UCIProtocol protocol;
    protocol.mainLoop(std::cin, std::cout, args.empty());
}

void UCIProtocol::mainLoop(std::istream& is, std::ostream& os, bool autoStart) {
    // Some GUIs wait for a first line before they send "uci"; handed over from text mode,
    // the answer to the "uci" typed there is that line.
    if (autoStart)
        handleCommand("uci", os);
    else
        LineOutput::println(os, EngineControl::nameAndAuthor());
    std::string line;
    bool tooLong = false;
    while (!quit && readLine(is, line, tooLong)) {
        if (!tooLong)
            handleCommand(line, os);
        if (line.capacity() > 65536) {
            line.clear();
            line.shrink_to_fit();  // a long line's buffer is given back, not kept for the session
        }
    }
    // End of input: a search waiting for "stop" would otherwise keep the process alive.
    if (engine)
        engine->stopSearch();
}

bool UCIProtocol::readLine(std::istream& is, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    std::streambuf* in = is.rdbuf();
    if (!in || !is.good()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    bool any = false;
    for (;;) {
        const int c = in->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            is.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        any = true;
        if (c == '\n')
            return true;
        if (tooLong)
            continue;
        if (line.size() >= MAX_LINE_LENGTH) {
            tooLong = true;
            line.clear();
            line.shrink_to_fit();
        } else {
            line += char(c);
        }
    }
}

void UCIProtocol::handleCommand(const std::string& cmdLine, std::ostream& os) {
    // A command that fails to parse is abandoned; what it did before the failure stays done.
    // Only the FEN reader's failures are expected here: anything else is a fault and goes on.
    try {
        dispatch(tokenize(cmdLine), os);
    } catch (const chess::ChessParseError&) {
    } catch (const chess::NumberFormatError&) {  // a FEN clock field that is no number
    }
}

void UCIProtocol::dispatch(const std::vector<std::string>& tokens, std::ostream& os) {
    const std::string& cmd = tokens[0];
    if (cmd == "uci") {
        printUciAnswer(os);
    } else if (cmd == "isready") {
        initEngine(os);
        engine->prepareForSearch();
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
        handleGo(tokens, os);  // the engine stops a search still running first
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
    LineOutput::println(os, std::string("id author ") + chess::engineAuthor);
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
    return chess::UciMove::fromString(move);
}

std::optional<std::pair<std::string, std::string>> UCIProtocol::parseSetOption(const std::vector<std::string>& tokens) {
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
    const auto option = parseSetOption(tokens);
    if (!option)
        return;
    // Chess960 changes how positions are read, which is this loop's part.
    if (option->first == "uci_chess960")
        chess960 = option->second == "true";
    else
        engine->setOption(option->first, option->second);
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

    // A rejected FEN throws and changes nothing. In Chess960 even the start position castles
    // as the king taking its rook, and moves are written so.
    Position newPos = TextIO::readFEN(fen, chess960);
    pos = newPos;
    moves.clear();
    if (idx < tokens.size() && tokens[idx] == "moves") {
        // An illegal move would corrupt the position when it is played, so it ends the list too.
        chess::UndoInfo ui;
        for (std::size_t i = idx + 1; i < tokens.size(); i++) {
            const std::optional<Move> m = stringToMove(tokens[i]);
            if (!m || !chess::isLegal(newPos, *m))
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
            readNumber(tokens, i, sPar.wTime);
        else if (key == "btime")
            readNumber(tokens, i, sPar.bTime);
        else if (key == "winc")
            readNumber(tokens, i, sPar.wInc);
        else if (key == "binc")
            readNumber(tokens, i, sPar.bInc);
        else if (key == "movestogo")
            readNumber(tokens, i, sPar.movesToGo);
        else if (key == "depth")
            readNumber(tokens, i, sPar.depth);
        else if (key == "nodes")
            readNumber(tokens, i, sPar.nodes);
        else if (key == "mate")
            readNumber(tokens, i, sPar.mate);
        else if (key == "movetime")
            readNumber(tokens, i, sPar.moveTime);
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

}  // namespace uci
