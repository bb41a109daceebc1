/*
 * Runs a text-mode game as a loop: play() prints the position, asks the player of the side to move
 * for a line of text and hands it to processString(), which tries it as a command and then as a
 * move. Human and computer both answer with text, so a computer's draw claim takes the same path
 * as a typed one. The two player pointers are shared by nearly all of this: undo and redo swap
 * them to keep the same player on turn, and the switch to UCI sets them to null, after which the
 * loop must return before using them again.
 */
#include "chess/textmode/Game.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "chess/board/ChessParseError.h"
#include "chess/board/DecimalNumber.h"
#include "chess/board/NumberFormatError.h"
#include "chess/board/StringFormat.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"
#include "chess/engine/RandomSource.h"
#include "chess/engine/StrengthLevel.h"
#include "chess/game/ComputerPlayer.h"
#include "chess/textmode/LineReader.h"
#include "chess/textmode/TestSuite.h"

namespace chess {

namespace {

/** A usable time in milliseconds; throws NumberFormatError for no number, returns -1 for a negative one. */
int parseTime(const std::string& text) {
    const int t = NumberFormatError::parseInt(text);
    return t < 0 ? -1 : t;
}

std::string negativeTimeMessage(const std::string& text) {
    // A negative limit would mean "no limit" to the search: a search that never ends.
    return "For input string: \"" + text + "\" (the time must not be negative)";
}

/** A command that changes one of the computer's engine settings. */
struct EngineSetting {
    const char* name;
    /** The command's line of the help: its usage, and what it sets or shows. */
    const char* usage;
    const char* what;
    int min;
    int max;
    /** Whether "off" is an argument too, given to set as none. */
    bool canBeOff;
    void (*set)(Engine::Settings& s, std::optional<int> value);
    std::string (*text)(const Engine::Settings& s);
};

// One row makes a whole command: handleCommand() matches its name, handleEngineSettingCmd() checks
// the range and calls set, and showHelp() prints its line. set gets no value only where canBeOff
// is true, which is why the rows without it may dereference the value unchecked.
const EngineSetting engineSettingCommands[] = {
    {"threads", "threads [N]", "computer search threads", 1, Engine::MAX_THREADS, false,
     [](Engine::Settings& s, std::optional<int> n) { s.threads = *n; },
     [](const Engine::Settings& s) { return "Threads: " + std::to_string(s.threads); }},
    {"level", "level [ELO|off]", "computer strength in Elo", StrengthLevel::MIN_ELO, StrengthLevel::MAX_ELO, true,
     [](Engine::Settings& s, std::optional<int> elo) {
         // Without a value the limit is lifted, but the last Elo stays in the settings. skillLevel
         // goes back to its maximum either way.
         s.limitStrength = elo.has_value();
         s.elo = elo.value_or(s.elo);
         s.skillLevel = StrengthLevel::MAX_SKILL;
     },
     [](const Engine::Settings& s) {
         return "Level: " + (s.limitStrength ? std::to_string(s.elo) : std::string("full strength"));
     }},
    {"lines", "lines [N]", "lines the computer prints after a search", 1, Game::MAX_LINES, false,
     [](Engine::Settings& s, std::optional<int> n) { s.multiPv = *n; },
     [](const Engine::Settings& s) { return "Lines: " + std::to_string(s.multiPv); }},
};

}  // namespace

Game::Game(Player* whitePlayer, Player* blackPlayer, std::ostream& out)
    : whitePlayer(whitePlayer), blackPlayer(blackPlayer), out(out) {
    handleCommand("new");
}

void Game::print(const std::string& text) {
    out << text << std::flush;
}

void Game::println(const std::string& text) {
    out << text << '\n' << std::flush;
}

void Game::startNewGame() {
    newGame();
    whitePlayer->clearTT();
    blackPlayer->clearTT();
    activateHumanPlayer();
}

void Game::swapPlayers() {
    std::swap(whitePlayer, blackPlayer);
}

// Does nothing when a human is already to move, so it can be called again after each change of
// position.
void Game::activateHumanPlayer() {
    const Player* toMove = pos.whiteMove ? whitePlayer : blackPlayer;
    if (toMove != nullptr && !toMove->isHumanPlayer())
        swapPlayers();
}

bool Game::processString(const std::string& str) {
    // Commands are tried before moves. One that reports failure, such as a bad time, goes on to be
    // read as a move as well, and false comes back when that yields nothing playable.
    if (handleCommand(str))
        return true;
    const std::optional<Move> m = TextIO::stringToMove(pos, str);
    return m && playMove(*m);
}

bool Game::handleDrawCmd(const std::string& drawCmd) {
    if (startsWith(drawCmd, "rep") || startsWith(drawCmd, "50")) {
        const DrawRule rule = startsWith(drawCmd, "rep") ? DrawRule::REPETITION : DrawRule::FIFTY;
        // Without a legal move the claim is for the position as it stands.
        const std::string moveText = argumentOf(drawCmd);
        const std::optional<Move> m = moveText.empty() ? std::nullopt : TextIO::stringToMove(pos, moveText);
        claimDraw({rule, m});
        return true;
    }
    if (startsWith(drawCmd, "offer ")) {
        // Unlike a claim, an offer needs a readable move; without one the command fails.
        const std::optional<Move> m = TextIO::stringToMove(pos, argumentOf(drawCmd));
        return m && offerDraw(*m);
    }
    if (drawCmd == "accept") {
        acceptDraw();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the console

Game::PlayResult Game::play() {
    handleCommand("new");
    for (;;) {
        // The last move, the evaluation from White's side, the board and the verdict.
        if (currentMove > 0) {
            // The notation needs the position before the move, taken back here on a copy so that
            // the record stays as it is.
            Position prevPos(pos);
            const Move& m = moveList[currentMove - 1];
            prevPos.unMakeMove(m, uiInfoList[currentMove - 1]);
            std::string moveText = TextIO::moveToString(prevPos, m, false);
            if (drawOfferList[currentMove - 1])
                moveText += " (offer draw)";
            println(strFormat("Last move: %d%s %s", prevPos.fullMoveCounter, prevPos.whiteMove ? "." : "...",
                              moveText.c_str()));
        }
        // The evaluation counts for the side to move, so its sign is turned when Black is to move:
        // 35 in Black's favour is printed as -0.35.
        const int score = eval.evalPos(pos) * (pos.whiteMove ? 1 : -1);
        print(strFormat("Eval: %.2f\n", score / 100.0));
        print(TextIO::asciiBoard(pos));
        const std::string stateText = getGameStateString();
        if (!stateText.empty())
            println(stateText);
        // With the game over, the turn goes to the human, who can go on with commands such as new
        // or undo; a computer would be asked for a move that playMove() refuses.
        if (getGameState() != GameState::ALIVE)
            activateHumanPlayer();

        Player* toMove = pos.whiteMove ? whitePlayer : blackPlayer;
        const std::string cmd = toMove->getCommand(pos, haveDrawOffer(), getHistory());
        if (cmd == "quit")
            return PlayResult::QUIT;
        const bool accepted = processString(cmd);
        // Has to come before any further use of the player pointers, since handOverToUci() has set
        // both to null.
        if (uciRequested)
            return PlayResult::UCI;
        if (!accepted) {
            print(strFormat("Invalid move: %s\n", cmd.c_str()));
            // A refused computer answer would be asked for again and again: let the human decide.
            if (!toMove->isHumanPlayer())
                activateHumanPlayer();
        }
    }
}

bool Game::handleCommand(const std::string& moveStr) {
    if (moveStr == "new") {
        startNewGame();
        return true;
    }
    if (moveStr == "new960" || startsWith(moveStr, "new960 ")) {
        startChess960Game(moveStr == "new960" ? std::string() : argumentOf(moveStr));
        return true;
    }
    if (moveStr == "undo") {
        // The side to move has changed, so the players change sides with it, and whoever gave the
        // command is on turn again.
        if (undoMove())
            swapPlayers();
        else
            println("Nothing to undo");
        return true;
    }
    if (moveStr == "redo") {
        if (redoMove())
            swapPlayers();
        else
            println("Nothing to redo");
        return true;
    }
    if (moveStr == "swap" || moveStr == "go") {
        swapPlayers();
        return true;
    }
    if (moveStr == "list") {
        listMoves();
        return true;
    }
    if (startsWith(moveStr, "setpos ")) {
        const std::string fen = argumentOf(moveStr);
        try {
            // Read before anything is reset, so a bad FEN leaves the running game untouched.
            const Position newPos = TextIO::readFEN(fen);
            startNewGame();
            setPos(newPos);
            // startNewGame() settled the sides for White to move, but the FEN may have Black to
            // move.
            activateHumanPlayer();
        } catch (const ChessParseError& e) {
            print(strFormat("Invalid FEN: %s (%s)\n", fen.c_str(), e.what()));
        } catch (const NumberFormatError& e) {
            print(strFormat("Invalid FEN: %s (%s)\n", fen.c_str(), e.what()));
        }
        return true;
    }
    if (moveStr == "getpos") {
        println(TextIO::toFEN(pos));
        return true;
    }
    if (startsWith(moveStr, "draw ")) {
        // Once the game is over the command counts as handled and does nothing, so play() prints
        // no invalid move line.
        if (getGameState() == GameState::ALIVE)
            return handleDrawCmd(argumentOf(moveStr));
        return true;
    }
    if (moveStr == "resign") {
        resign();
        return true;
    }
    if (startsWith(moveStr, "testsuite "))
        return handleTestSuite(argumentOf(moveStr));
    if (startsWith(moveStr, "book"))
        return handleBookCmd(argumentOf(moveStr));
    if (startsWith(moveStr, "time"))
        return handleTimeCmd(argumentOf(moveStr));
    // The name must stand alone or be followed by a space: "threads" shows the setting, "threads
    // 1" changes it.
    for (const EngineSetting& setting : engineSettingCommands) {
        if (moveStr == setting.name)
            return handleEngineSettingCmd(setting.name, "");
        if (startsWith(moveStr, std::string(setting.name) + " "))
            return handleEngineSettingCmd(setting.name, argumentOf(moveStr));
    }
    if (moveStr == "uci") {
        handOverToUci();
        return true;
    }
    if (moveStr == "help") {
        showHelp();
        return true;
    }
    return false;
}

void Game::startChess960Game(const std::string& arg) {
    // A number drawn at random passes the same range check as a typed one.
    const std::optional<int> n = arg.empty() ? int(sharedRandom(960)) : DecimalNumber::parseInt(arg);
    if (!n || *n < 0 || *n > 959) {
        println(strFormat("Invalid Chess960 start position: %s (a number from 0 to 959)", arg.c_str()));
        return;
    }
    // The old game is given up only once the number is known to be good. White moves first in
    // every Chess960 start position, so the sides settled here still fit after setPos().
    startNewGame();
    setPos(TextIO::readFEN(TextIO::chess960StartFEN(*n)));
    println(strFormat("Chess960 start position %d", *n));
}

bool Game::handleTimeCmd(const std::string& arg) {
    try {
        const int t = parseTime(arg);
        if (t < 0) {
            print(strFormat("Number format exception: %s\n", negativeTimeMessage(arg).c_str()));
            return false;
        }
        whitePlayer->timeLimit(t, t);
        blackPlayer->timeLimit(t, t);
        return true;
    } catch (const NumberFormatError& e) {
        print(strFormat("Number format exception: %s\n", e.what()));
        return false;
    }
}

bool Game::handleEngineSettingCmd(const std::string& name, const std::string& arg) {
    const EngineSetting* setting = std::begin(engineSettingCommands);
    // name has to come from the table, as it does in handleCommand(): nothing else ends this loop.
    while (setting->name != name)
        setting++;
    std::vector<ComputerPlayer*> computers;
    for (Player* p : {whitePlayer, blackPlayer})
        if (auto* cp = p->isHumanPlayer() ? nullptr : dynamic_cast<ComputerPlayer*>(p))
            computers.push_back(cp);
    if (computers.empty()) {
        println("No computer player available");
        return false;
    }
    // The first computer's settings are the base; they are changed by the row's set and then given
    // to every computer, so two computers end up alike. An empty argument skips both branches
    // below, and the command just shows the value.
    Engine::Settings s = computers.front()->engineSettings();
    if (setting->canBeOff && arg == "off") {
        setting->set(s, std::nullopt);
    } else if (!arg.empty()) {
        const std::optional<int> n = DecimalNumber::parseInt(arg);
        if (!n || *n < setting->min || *n > setting->max) {
            println(strFormat("Number format exception: %s (a number from %d to %d%s)", NumberFormatError(arg).what(),
                              setting->min, setting->max, setting->canBeOff ? ", or off" : ""));
            return false;
        }
        setting->set(s, n);
    }
    for (ComputerPlayer* cp : computers)
        cp->setEngineSettings(s);
    println(setting->text(s));
    return true;
}

void Game::handOverToUci() {
    whitePlayer = nullptr;
    blackPlayer = nullptr;
    uciRequested = true;
    out << std::flush;
}

void Game::showHelp() {
    static constexpr const char* lines[] = {
        "Enter a move, or one of the following special commands:",
        "  new             - Start a new game",
        "  new960 [N]      - Start a Chess960 game from position N (0-959), else at random",
        "  undo            - Undo last half-move",
        "  redo            - Redo next half-move",
        "  swap            - Swap sides",
        "  go              - Same as swap",
        "  list            - List all moves in current game",
        "  setpos FEN      - Set a position using a FEN string",
        "  getpos          - Print current position in FEN notation",
        "  draw rep [move] - Claim draw by repetition",
        "  draw 50 [move]  - Claim draw by 50-move rule",
        "  draw offer move - Play move and offer draw",
        "  draw accept     - Accept a draw offer",
        "  resign          - Resign the current game",
        "  testsuite filename maxtime",
        "  book on|off     - Turn opening book on/off",
        "  time t          - Set computer thinking time, ms",
        "  uci             - Switch to uci protocol.",
        "  help            - Show this help",
        "  quit            - Terminate program",
    };
    for (const char* line : lines)
        println(line);
    for (const EngineSetting& setting : engineSettingCommands)
        println(strFormat("  %-15s - Set or show %s (%d-%d%s)", setting.usage, setting.what, setting.min, setting.max,
                          setting.canBeOff ? ", or off" : ""));
}

void Game::listMoves() {
    print(getMoveListString());
}

bool Game::handleBookCmd(const std::string& bookCmd) {
    if (bookCmd == "off" || bookCmd == "on") {
        whitePlayer->useBook(bookCmd == "on");
        blackPlayer->useBook(bookCmd == "on");
        return true;
    }
    return false;
}

bool Game::handleTestSuite(const std::string& cmd) {
    // Stays -1 until the file is open, then counts the lines read; the parse error message at the
    // end prints it.
    int lineNo = -1;
    try {
        // 1. File name and time limit; the limit is read before the file is touched.
        const std::size_t idx = cmd.find(' ');
        // The first space ends the file name: "suite.epd 5000" splits into "suite.epd" and "5000".
        // A name with a space in it would leave its rest in the time text, which then is no
        // number.
        if (idx == std::string::npos)
            throw ChessParseError("Missing time limit after the file name");
        const std::string filename = cmd.substr(0, idx);
        const std::string timeText = cmd.substr(idx + 1);
        const int timeLimit = parseTime(timeText);
        if (timeLimit < 0) {
            print(strFormat("Number format exception: %s\n", negativeTimeMessage(timeText).c_str()));
            return false;
        }

        // 2. Only plain files are read: a directory or a device could not be read line by line.
        std::error_code ec;
        // The overload with an error code reports failure without throwing. A missing file passes
        // both tests below, and the attempt to open it supplies the reason.
        const std::filesystem::file_status st = std::filesystem::status(filename, ec);
        std::string openError;
        if (std::filesystem::is_directory(st))
            openError = "Is a directory";
        else if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
            openError = "Not a regular file";
        std::ifstream fr;
        if (openError.empty()) {
            // Cleared so that a failed open cannot report the error of some earlier call; if the
            // library sets no errno, the plain text is used instead.
            errno = 0;
            fr.open(filename, std::ios::in | std::ios::binary);
            if (!fr.is_open())
                openError = errno != 0 ? std::strerror(errno) : "Cannot be opened";
        }
        if (!openError.empty()) {
            print(strFormat("File not found: %s (%s)\n", filename.c_str(), openError.c_str()));
            return false;
        }
        lineNo = 0;

        // 3. The computer player does the searching.
        Player* player = whitePlayer->isHumanPlayer() ? blackPlayer : whitePlayer;
        ComputerPlayer* cp = player->isHumanPlayer() ? nullptr : dynamic_cast<ComputerPlayer*>(player);
        if (cp == nullptr) {
            print("No computer player available");
            return false;
        }

        // 4. One result line per position.
        int numRight = 0;
        int numTotal = 0;
        std::string line;
        for (;;) {
            const LineReader::ReadResult rr = LineReader::readLine(fr, line, MAX_SUITE_LINE);
            if (rr == LineReader::ReadResult::END) {
                // END can stand for a failed read as well as for the end of the file; the stream's
                // bad bit tells them apart.
                if (fr.bad()) {
                    print(strFormat("IO error: reading %s failed after line %d\n", filename.c_str(), lineNo));
                    return true;
                }
                break;
            }
            // Counted before the line is examined, so an error names the right line, and lines
            // without an entry keep the count in step with the file.
            lineNo++;
            if (rr == LineReader::ReadResult::TOO_LONG)
                throw ChessParseError(strFormat("Line longer than %zu characters", MAX_SUITE_LINE));
            std::optional<TestSuite::Entry> entry = TestSuite::readLine(line);
            if (!entry)
                continue;
            Position& testPos = entry->pos;
            const std::string& bm = entry->bestMoves;

            // What the search learned from one position must not help it with the next, so the
            // table is emptied each time.
            cp->clearTT();
            const Move bestMove = cp->searchPosition(testPos, timeLimit);
            const std::string moveText = TextIO::moveToString(testPos, bestMove, false);
            UndoInfo ui;
            testPos.makeMove(bestMove, ui);
            // The rest of the line is read from the table the search has just filled, starting
            // after the best move, so this has to happen before the next clearTT().
            const std::string pvText = moveText + " " + cp->table().extractPV(testPos);
            // isCorrect() is given the position before the best move, so the move is taken back
            // first.
            testPos.unMakeMove(bestMove, ui);

            const bool correct = TestSuite::isCorrect(testPos, bm, bestMove);
            if (correct)
                numRight++;
            numTotal++;
            // With 7 right out of 10 the running tally reads 007/010.
            print(strFormat("%3d : %6s %6d %d %03d/%03d %s : %s\n", lineNo, moveText.c_str(), bestMove.score,
                            correct ? 1 : 0, numRight, numTotal, bm.c_str(), pvText.c_str()));
        }
        return true;
    } catch (const NumberFormatError& e) {
        print(strFormat("Number format exception: %s\n", e.what()));
        return false;
    } catch (const ChessParseError& e) {
        print(strFormat("Parse error, line %d: %s\n", lineNo, e.what()));
        return true;
    }
}

}  // namespace chess
