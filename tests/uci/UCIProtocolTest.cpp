/*
 * Exercises the text side of the engine inside the test process, with no search started. The
 * static helpers (tokenize, stringToMove, parseSetOption, parseGo, readLine) and DecimalNumber are
 * run over tables that pair an input with its expected result. The other tests hand whole commands
 * to a protocol object, through handleCommand or mainLoop with string streams, and then look at
 * the printed text, getPos and getMoves. A protocol object keeps its position, moves and options
 * between commands, so within such a test the order of the commands matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ios>
#include <limits>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "chess/board/DecimalNumber.h"
#include "chess/board/NumberFormatError.h"
#include "chess/board/Piece.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "tests/support/TestSupport.h"
#include "uci/UCIProtocol.h"

using chess::Move;
using chess::Piece;
using chess::TextIO;
using support::lines;
using uci::UCIProtocol;

// Control characters are cut only at the two ends of a line; between words only white space
// separates, so "a\x01 b" keeps its \x01. A blank line gives one empty token, not an empty list.
// The bytes \xff\xfe must survive at the start: where char is signed they are negative, and a
// plain "not above space" comparison would cut them as well.
TEST(UCIProtocolTest, Tokenize) {
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {""}},
        {" \t \r", {""}},
        {"  go   depth 3", {"go", "depth", "3"}},
        {"position\tstartpos\r", {"position", "startpos"}},
        {"go\v\fdepth\n2", {"go", "depth", "2"}},
        {"\x01\x02isready\x1f", {"isready"}},
        {"a\x01 b", {"a\x01", "b"}},
        {"\xff\xfe go", {"\xff\xfe", "go"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UCIProtocol::tokenize(c.line), c.tokens) << "line: " << c.line;
}

TEST(UCIProtocolTest, StringToMove) {
    struct Case {
        const char* text;
        bool valid;
        int from, to, promoteTo;
    };
    // A square is file + 8 * rank, both counted from 0: e2 is 4 + 8 * 1 = 12 and e4 is 4 + 8 * 3 =
    // 28. No board is passed in, so the colour of a promoted piece comes from the target rank:
    // e7e8q is a white queen, e2e1n a black knight. A space as fifth character counts as no
    // promotion, and a promotion letter on a move that ends on another rank, as in e2e4q, makes
    // the text invalid.
    const Case cases[] = {
        {"e2e4", true, 12, 28, Piece::EMPTY},
        {"g1f3", true, 6, 21, Piece::EMPTY},
        {"e7e8q", true, 52, 60, Piece::WQUEEN},
        {"a7a8n", true, 48, 56, Piece::WKNIGHT},
        {"b7b8r", true, 49, 57, Piece::WROOK},
        {"e2e1n", true, 12, 4, Piece::BKNIGHT},
        {"h2h1b", true, 15, 7, Piece::BBISHOP},
        {"e7e8 ", true, 52, 60, Piece::EMPTY},
        {"e7e8Q", false, 0, 0, 0},
        {"e2e4q", false, 0, 0, 0},
        {"e7e8k", false, 0, 0, 0},
        {"e7e8p", false, 0, 0, 0},
        {"i2e4", false, 0, 0, 0},
        {"e0e4", false, 0, 0, 0},
        {"e2e9", false, 0, 0, 0},
        {"E2E4", false, 0, 0, 0},
        {"e2e", false, 0, 0, 0},
        {"e7e8qq", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"0000", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto m = UCIProtocol::stringToMove(c.text);
        // Stops the test on a mismatch, because the checks below would otherwise read through an
        // empty optional.
        ASSERT_EQ(m.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(m->from, c.from) << c.text;
            EXPECT_EQ(m->to, c.to) << c.text;
            EXPECT_EQ(m->promoteTo, c.promoteTo) << c.text;
        }
    }
}

TEST(UCIProtocolTest, SetOptionNameAndValue) {
    struct Case {
        std::string line;
        bool accepted;
        std::string name, value;
    };
    // Name and value come back in lower case with their words joined by single spaces, so "Clear
    // Hash" is found as "clear hash". The word "value" ends the name; without it, or with nothing
    // after it, the value is empty. An empty name is still accepted here, while a line whose
    // second token is "Hash" or "Name" is refused.
    const Case cases[] = {
        {"setoption name Hash value 32", true, "hash", "32"},
        {"setoption name OwnBook value TRUE", true, "ownbook", "true"},
        {"setoption name UCI_AnalyseMode value true", true, "uci_analysemode", "true"},
        {"setoption  name  Clear   Hash", true, "clear hash", ""},
        {"setoption name Some Option value A  B c", true, "some option", "a b c"},
        {"setoption name Hash value", true, "hash", ""},
        {"setoption xname Hash value 1", true, "hash", "1"},
        {"setoption name", true, "", ""},
        {"setoption Hash value 32", false, "", ""},
        {"setoption Name Hash value 32", false, "", ""},
        {"setoption", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto option = UCIProtocol::parseSetOption(UCIProtocol::tokenize(c.line));
        ASSERT_EQ(option.has_value(), c.accepted) << c.line;
        if (c.accepted) {
            EXPECT_EQ(option->first, c.name) << c.line;
            EXPECT_EQ(option->second, c.value) << c.line;
        }
    }
}

TEST(UCIProtocolTest, GoKeywords) {
    // Starts as the opposite of the expected result: parseGo has to write the flag even when the
    // line has no "ponder".
    bool ponder = true;
    // The list after searchmoves ends at the first token that is no move, and "wtime" is then read
    // as a keyword. "bogus" and "12" are passed over, and the depth after them still counts.
    uci::SearchParams p = UCIProtocol::parseGo(
        UCIProtocol::tokenize("go searchmoves e2e4 d2d4 wtime 1000 btime 2000 winc 10 binc 20 movestogo 5 "
                              "depth 7 nodes 300 mate 4 movetime 900 infinite bogus 12 depth 8"),
        ponder);
    EXPECT_FALSE(ponder);
    ASSERT_EQ(p.searchMoves.size(), 2u);
    EXPECT_EQ(p.searchMoves[0], Move(12, 28, Piece::EMPTY));
    EXPECT_EQ(p.searchMoves[1], Move(11, 27, Piece::EMPTY));
    EXPECT_EQ(p.wTime, 1000);
    EXPECT_EQ(p.bTime, 2000);
    EXPECT_EQ(p.wInc, 10);
    EXPECT_EQ(p.bInc, 20);
    EXPECT_EQ(p.movesToGo, 5);
    EXPECT_EQ(p.depth, 8);  // the last value counts
    EXPECT_EQ(p.nodes, 300);
    EXPECT_EQ(p.mate, 4);
    EXPECT_EQ(p.moveTime, 900);
    EXPECT_TRUE(p.infinite);

    // The same p and ponder are used again: nothing of the first line may stay, so the move list
    // is empty and infinite is off. A sign in front of a number is read, and a negative clock is
    // kept as it is.
    p = UCIProtocol::parseGo(UCIProtocol::tokenize("go ponder wtime -5 btime +7"), ponder);
    EXPECT_TRUE(ponder);
    EXPECT_EQ(p.wTime, -5);
    EXPECT_EQ(p.bTime, 7);
    EXPECT_TRUE(p.searchMoves.empty());
    EXPECT_FALSE(p.infinite);
}

TEST(UCIProtocolTest, GoNumbersClampOrCountAsNotGiven) {
    constexpr int MAX = INT_MAX;
    constexpr int MIN = INT_MIN;
    struct Case {
        const char* go;
        int wTime, bTime, depth, nodes, moveTime;
        bool infinite;
    };
    // The columns follow the struct, not the order in the command. 3000000000 is above 2147483647
    // and becomes INT_MAX, and -3000000000 becomes INT_MIN. A value that is not wholly a number
    // leaves the field as it was: 0 at first, or the 5 of "depth 5 depth x".
    const Case cases[] = {
        {"go wtime 3000000000 btime 3000000000", MAX, MAX, 0, 0, 0, false},
        {"go depth 9223372036854775807", 0, 0, MAX, 0, 0, false},
        {"go depth 99999999999999999999999999999999", 0, 0, MAX, 0, 0, false},
        {"go movetime 2147483648 wtime -3000000000", MIN, 0, 0, 0, MAX, false},
        {"go nodes 1e6", 0, 0, 0, 0, 0, false},
        {"go wtime 1000.5 btime 1000.5", 0, 0, 0, 0, 0, false},
        {"go depth abc", 0, 0, 0, 0, 0, false},
        {"go depth", 0, 0, 0, 0, 0, false},
        {"go wtime 5000 btime", 5000, 0, 0, 0, 0, false},
        {"go depth infinite", 0, 0, 0, 0, 0, true},  // the token that is no number is read as a keyword
        {"go depth 5 depth x nodes - movetime +", 0, 0, 5, 0, 0, false},
        {"go wtime 007 btime +12", 7, 12, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        bool ponder = false;
        const uci::SearchParams p = UCIProtocol::parseGo(UCIProtocol::tokenize(c.go), ponder);
        EXPECT_EQ(p.wTime, c.wTime) << c.go;
        EXPECT_EQ(p.bTime, c.bTime) << c.go;
        EXPECT_EQ(p.depth, c.depth) << c.go;
        EXPECT_EQ(p.nodes, c.nodes) << c.go;
        EXPECT_EQ(p.moveTime, c.moveTime) << c.go;
        EXPECT_EQ(p.infinite, c.infinite) << c.go;
    }
}

TEST(UCIProtocolTest, NumberText) {
    constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
        std::optional<int> intValue;
    };
    // The two functions treat size differently: parse clamps to the 64-bit range, while parseInt
    // gives nothing once the value does not fit an int. So 2147483648 is a value for the first and
    // none for the second. Both want the whole text to be one number with at most one sign, which
    // rules out a leading space, an exponent and a hex prefix.
    const Case cases[] = {
        {"0", 0, 0},
        {"+7", 7, 7},
        {"-5", -5, -5},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648LL, INT_MIN},
        {"2147483648", 2147483648LL, std::nullopt},
        {"9223372036854775807", MAX64, std::nullopt},
        {"9223372036854775808", MAX64, std::nullopt},
        {"-9223372036854775808", MIN64, std::nullopt},
        {"-9223372036854775809", MIN64, std::nullopt},
        {"123456789012345678901234567890", MAX64, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"1e6", std::nullopt, std::nullopt},
        {"10.5", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chess::DecimalNumber::parse(c.text), c.value) << c.text;
        EXPECT_EQ(chess::DecimalNumber::parseInt(c.text), c.intValue) << c.text;
    }
}

TEST(UCIProtocolTest, UciAnswerNamesTheEngineAndItsOptions) {
    UCIProtocol protocol;
    std::ostringstream out;
    protocol.handleCommand("uci", out);
    // The comparison covers the wording and the order of the lines, so a new option or a changed
    // default or range has to be entered here too.
    const std::vector<std::string> expected = {
        "id name Zelphyr 1.04",
        "id author Ormsvard",
        "option name Hash type spin default 16 min 1 max 2048",
        "option name Clear Hash type button",
        "option name Threads type spin default 1 min 1 max 256",
        "option name Move Overhead type spin default 0 min 0 max 5000",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name OwnBook type check default false",
        "option name Ponder type check default true",
        "option name UCI_AnalyseMode type check default false",
        "option name UCI_Chess960 type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1500 min 800 max 2000",
        "option name Skill Level type spin default 20 min 0 max 20",
        std::string("option name UCI_EngineAbout type string default Zelphyr 1.04 by Ormsvard, see ") +
            uci::EngineControl::homePage,
        "uciok",
    };
    EXPECT_EQ(lines(out.str()), expected);
    EXPECT_EQ(protocol.getEngine(), nullptr);  // "uci" does not create the engine
}

// Started on its own the loop names itself before it reads; handed over, it answers "uci".
TEST(UCIProtocolTest, LoopStartsWithItsNameOrTheUciAnswer) {
    // Both inputs are empty, so the loop ends at its first read and the streams hold just what it
    // prints before reading. With true as third argument that is the full "uci" answer, with false
    // the single name line.
    std::ostringstream autoOut, plainOut, uciAnswer;
    std::istringstream empty1(""), empty2("");
    UCIProtocol().mainLoop(empty1, autoOut, true);
    UCIProtocol().mainLoop(empty2, plainOut, false);
    UCIProtocol().handleCommand("uci", uciAnswer);
    EXPECT_EQ(autoOut.str(), uciAnswer.str());
    EXPECT_EQ(plainOut.str(), "Zelphyr 1.04 by Ormsvard\n");
}

TEST(UCIProtocolTest, IgnoredCommandsPrintNothing) {
    UCIProtocol protocol;
    std::ostringstream out;
    // Covers known commands that have nothing to act on, a known word in the wrong case, unknown
    // words and commands cut short.
    for (const char* cmd : {"", "   ", "stop", "ponderhit", "ucinewgame", "UCI", "xyzzy", "setoption", "position",
                            "position nonsense", "\xff\xfe\x01"})
        protocol.handleCommand(cmd, out);
    // One word of 1 MiB, handed over directly and not through readLine.
    protocol.handleCommand(std::string(1 << 20, 'x'), out);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(protocol.isQuit());

    // The same object must still answer after all the junk. "quit" only shows in isQuit;
    // handleCommand returns normally.
    protocol.handleCommand("isready", out);
    EXPECT_EQ(out.str(), "readyok\n");
    protocol.handleCommand("quit", out);
    EXPECT_TRUE(protocol.isQuit());
}

TEST(UCIProtocolTest, PositionStartposAndMoves) {
    UCIProtocol protocol;
    std::ostringstream out;
    protocol.handleCommand("position startpos moves e2e4 e7e5", out);
    // getPos is the position named in the command, before its moves; the moves are kept beside it
    // in getMoves. That is why the FEN is still the start position after e2e4 e7e5.
    EXPECT_EQ(TextIO::toFEN(protocol.getPos()), TextIO::startPosFEN);
    ASSERT_EQ(protocol.getMoves().size(), 2u);
    EXPECT_EQ(protocol.getMoves()[1], Move(52, 36, Piece::EMPTY));

    struct Case {
        const char* line;
        std::size_t moves;
    };
    // Moves are taken up to the first one that is unreadable or illegal, and the rest of the line
    // is dropped even if it would be legal. Without the word "moves" none are read.
    const Case cases[] = {
        {"position startpos moves e2e4 zz e7e5", 1},
        {"position startpos moves e2e4 e2e4 e7e5", 1},  // second e2e4 is illegal
        {"position startpos moves e2e5 e7e5", 0},       // not a legal pawn move
        {"position startpos moves e1g1", 0},            // castling through pieces
        {"position startpos moves", 0},
        {"position startpos", 0},
        {"position startpos junk e2e4", 0},
    };
    // One object runs all the lines: each command replaces the list of the one before, so the
    // counts do not add up.
    for (const Case& c : cases) {
        protocol.handleCommand(c.line, out);
        EXPECT_EQ(protocol.getMoves().size(), c.moves) << c.line;
    }
    EXPECT_EQ(out.str(), "");
}

// With UCI_Chess960 castling is the king taking its rook, in the start position too; a Chess960
// FEN is one whatever the option says.
TEST(UCIProtocolTest, Chess960Castling) {
    UCIProtocol protocol;
    std::ostringstream out;
    // Six half-moves that clear f1 and g1, so White can castle as the seventh. A count of 6 below
    // means the castling move was refused, 7 that it was taken.
    const std::string opening = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
    protocol.handleCommand(opening + "e1h1", out);
    EXPECT_EQ(protocol.getMoves().size(), 6u);  // not a move without the option
    protocol.handleCommand(opening + "e1g1", out);
    EXPECT_EQ(protocol.getMoves().size(), 7u);

    // With the option on the two spellings change places: e1g1 is refused and e1h1 is taken.
    protocol.handleCommand("setoption name UCI_Chess960 value true", out);
    protocol.handleCommand(opening + "e1g1", out);
    EXPECT_EQ(protocol.getMoves().size(), 6u);
    protocol.handleCommand(opening + "e1h1", out);
    ASSERT_EQ(protocol.getMoves().size(), 7u);
    EXPECT_EQ(chess::UciMove::toString(protocol.getMoves()[6]), "e1h1");
    EXPECT_TRUE(protocol.getPos().isChess960());

    protocol.handleCommand("setoption name UCI_Chess960 value false", out);
    // The option is off again, but the castling field names the rook's file ("A") instead of using
    // K or Q. The king on b1 moves onto its own rook on a1, which is legal only as castling, so
    // one kept move shows that it was understood.
    protocol.handleCommand("position fen 4k3/8/8/8/8/8/8/RK6 w A - 0 1 moves b1a1", out);
    EXPECT_EQ(protocol.getMoves().size(), 1u);
    EXPECT_EQ(out.str(), "");
}

TEST(UCIProtocolTest, PositionFenAndRejectedFenKeepsState) {
    UCIProtocol protocol;
    std::ostringstream out;
    const std::string fen = "4k3/P7/8/8/8/8/8/4K3 w - - 0 1";
    // The FEN must come back unchanged while both moves are kept beside it; a7a8q is stored as 48
    // to 56 with a white queen.
    protocol.handleCommand("position fen " + fen + " moves a7a8q e8d7", out);
    EXPECT_EQ(TextIO::toFEN(protocol.getPos()), fen);
    ASSERT_EQ(protocol.getMoves().size(), 2u);
    EXPECT_EQ(protocol.getMoves()[0], Move(48, 56, Piece::WQUEEN));

    // A refused FEN changes neither the position nor the moves, so the two still belong together.
    // The moves on a refused line are dropped too and are not tried on the old position.
    for (const char* bad : {"position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4", "position fen moves e2e4",
                            "position fen 4k3/8/8/8/8/8/8/4K3 w - - x 1", "position fen garbage", "position fen"}) {
        protocol.handleCommand(bad, out);
        EXPECT_EQ(TextIO::toFEN(protocol.getPos()), fen) << bad;
        EXPECT_EQ(protocol.getMoves().size(), 2u) << bad;
    }
    EXPECT_EQ(out.str(), "");
}

TEST(UCIProtocolTest, ThousandsOfMovesAreKept) {
    UCIProtocol protocol;
    std::ostringstream out;
    std::string line = "position startpos moves";
    // The four knight moves lead back to the start position, so the round can be repeated and
    // stays legal: 1000 rounds give 4000 moves. Repetition must not cut the list.
    for (int i = 0; i < 1000; i++)
        line += " g1f3 g8f6 f3g1 f6g8";
    protocol.handleCommand(line, out);
    EXPECT_EQ(protocol.getMoves().size(), 4000u);
}

TEST(UCIProtocolTest, OverlongLineIsDroppedWhole) {
    // The go and the junk after it are one line: the whole line goes, the next one is read.
    const std::string overlong = "go depth 1 " + std::string(UCIProtocol::MAX_LINE_LENGTH, 'x');
    // "position startpos moves " is 24 characters long, so with the padding the line is exactly
    // MAX_LINE_LENGTH and must still be accepted.
    const std::string longest = "position startpos moves " + std::string(UCIProtocol::MAX_LINE_LENGTH - 24, ' ');
    std::istringstream in(overlong + "\nisready\n" + longest + "\nposition startpos moves e2e4");
    UCIProtocol protocol;
    std::ostringstream out;
    protocol.mainLoop(in, out, false);
    EXPECT_EQ(out.str(), "Zelphyr 1.04 by Ormsvard\nreadyok\n");
    EXPECT_EQ(protocol.getMoves().size(), 1u);  // a line of exactly the cap, then a last line without line feed

    struct Case {
        std::string input;
        std::vector<std::string> lines;
        std::vector<bool> tooLong;
    };
    const std::string cap(UCIProtocol::MAX_LINE_LENGTH, 'a');
    // An overlong line is reported once, as empty text with tooLong set, and reading goes on after
    // its line feed. An empty line counts as a line, but a line feed at the very end does not
    // start another one.
    const Case cases[] = {
        {"a\nb", {"a", "b"}, {false, false}},
        {"\n\n", {"", ""}, {false, false}},
        {cap + "\n" + cap + "a\nc\n", {cap, "", "c"}, {false, true, false}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.input);
        std::string line;
        // Starts as true, so readLine has to clear it for a line of normal length.
        bool tooLong = true;
        std::vector<std::string> got;
        std::vector<bool> gotTooLong;
        while (UCIProtocol::readLine(is, line, tooLong)) {
            got.push_back(line);
            gotTooLong.push_back(tooLong);
        }
        // The message shows just the first characters, since one input is longer than twice the
        // cap.
        EXPECT_EQ(got, c.lines) << c.input.substr(0, 8);
        EXPECT_EQ(gotTooLong, c.tooLong) << c.input.substr(0, 8);
    }
}

namespace {

/** A stream buffer whose every write fails. */
class FailingBuffer : public std::streambuf {
protected:
    // The buffer has no put area, so a written character ends up here, and eof reports the failure
    // to the stream.
    int overflow(int) override { return traits_type::eof(); }
};

}  // namespace

TEST(UCIProtocolTest, OnlyParseFailuresAreSwallowed) {
    UCIProtocol protocol;
    FailingBuffer buffer;
    std::ostream out(&buffer);
    // Turns a failed write into an exception instead of a silent state bit. The two commands that
    // follow print nothing and so never touch the buffer.
    out.exceptions(std::ios::badbit);
    // A bad FEN and a bad clock field are the input's fault: dropped in silence.
    EXPECT_NO_THROW(protocol.handleCommand("position fen 8/8/8/8/8/8/8/8 w - - 0 1", out));
    EXPECT_NO_THROW(protocol.handleCommand("position fen 4k3/8/8/8/8/8/8/4K3 w - - x 1", out));
    // A failing output stream is no parse failure: it must reach the caller.
    EXPECT_THROW(protocol.handleCommand("uci", out), std::ios_base::failure);
}
