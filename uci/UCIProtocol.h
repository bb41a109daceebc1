#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "uci/EngineControl.h"
#include "uci/SearchParams.h"

namespace uci {

/** The UCI command loop: reads protocol lines and hands everything about searching to EngineControl. */
class UCIProtocol {
public:
    /** Runs the loop on stdin/stdout; with empty args it first answers "uci" (hand-over from text mode). */
    static void main(const std::vector<std::string>& args);

    UCIProtocol();
    ~UCIProtocol();
    UCIProtocol(const UCIProtocol&) = delete;
    UCIProtocol& operator=(const UCIProtocol&) = delete;

    /** Longer input lines are dropped whole: no real command comes near it. */
    static constexpr std::size_t MAX_LINE_LENGTH = std::size_t(1) << 20;

    /** Until end of input or "quit"; a search still running at end of input is stopped first. */
    void mainLoop(std::istream& is, std::ostream& os, bool autoStart);
    /**
     * Reads the next line into line, without its line feed; false at end of input. A line longer
     * than MAX_LINE_LENGTH is read to its end but not kept: line is then empty and tooLong true.
     */
    static bool readLine(std::istream& is, std::string& line, bool& tooLong);
    /** Executes one protocol line; bad input is ignored silently. */
    void handleCommand(const std::string& cmdLine, std::ostream& os);
    void initEngine(std::ostream& os);

    /** Trimmed and split at runs of whitespace; a blank line gives one empty token. */
    static std::vector<std::string> tokenize(const std::string& cmdLine);
    /** Coordinate notation such as e2e4 or e7e8q; checks only the form. */
    static std::optional<chess::Move> stringToMove(const std::string& move);
    /** The option name and value of a setoption line, lower-cased; nothing when the line has no name keyword. */
    static std::optional<std::pair<std::string, std::string>> parseSetOption(const std::vector<std::string>& tokens);
    /**
     * The limits of a go line. A number too large for an int is clamped; a keyword whose number
     * is missing or malformed counts as not given. Never fails.
     */
    static SearchParams parseGo(const std::vector<std::string>& tokens, bool& ponder);

    const chess::Position& getPos() const { return pos; }
    const chess::MoveList& getMoves() const { return moves; }
    bool isQuit() const { return quit; }
    /** The engine, or nullptr before a command has created it. */
    EngineControl* getEngine() { return engine.get(); }

private:
    void dispatch(const std::vector<std::string>& tokens, std::ostream& os);
    void printUciAnswer(std::ostream& os);
    void handleSetOption(const std::vector<std::string>& tokens, std::ostream& os);
    void handlePosition(const std::vector<std::string>& tokens);
    void handleGo(const std::vector<std::string>& tokens, std::ostream& os);
    void stopRunningSearch();

    chess::Position pos;
    chess::MoveList moves;
    std::unique_ptr<EngineControl> engine;
    bool chess960 = false;  // UCI_Chess960
    bool quit = false;
};

}  // namespace uci
