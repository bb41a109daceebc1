// Scripted console sessions against the real binary in text mode.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// What one run leaves behind. A status of -1 means the shell did not exit normally, so a
// comparison with 0 fails for that too.
struct Session {
    std::string out;
    std::string err;
    int status = -1;
};

/** A scratch directory for scripts and suite files, removed at the end of the test. */
class TempDir {
public:
    // mkdtemp overwrites the XXXXXX in place, so it needs the writable buffer of a std::string,
    // and dir is set only when it succeeds.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zelphyr-textmode-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr)
            dir = tmpl;
    }
    ~TempDir() {
        // With an error_code, remove_all reports a file system error instead of throwing it; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Binary mode keeps the bytes as given, NULs included. The unnamed stream is closed at the end
    // of its statement, so the file is complete when its path is returned.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path dir;
};

// Reads a whole file unchanged; one that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/** Runs the binary with args, the script on standard input; a hung program is killed after a minute. */
Session run(const std::string& script, const std::string& args = "") {
    // Lives until run returns, and its files go with it, so both outputs have to be read into the
    // Session before then.
    TempDir tmp;
    const std::string in = tmp.write("script.txt", script);
    const std::string outPath = (tmp.dir / "out.txt").string();
    const std::string errPath = (tmp.dir / "err.txt").string();
    // The paths are quoted but args is not: the shell splits it, so "uci extra" reaches the
    // program as two arguments and "" as none. The two output streams go to separate files so that
    // a test can check each by itself.
    const std::string cmd = "timeout 60 '" + std::string(ZELPHYR_BINARY) + "' " + args + " < '" + in + "' > '" +
                            outPath + "' 2> '" + errPath + "'";
    Session s;
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, so it has to be decoded before it can
    // be compared with 0.
    s.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    s.out = slurp(outPath);
    s.err = slurp(errPath);
    return s;
}

/** The output with a line break after every prompt, so that what follows a prompt starts a line. */
std::string split(const std::string& text) {
    // In the replacement, $& stands for the matched prompt: "Enter move (white):Last move: 1. e4"
    // becomes two lines, the prompt and the last move.
    static const std::regex prompt("Enter move \\((white|black)\\):");
    return std::regex_replace(text, prompt, "$&\n");
}

/**
 * The lines that tell what happened: prompts, last moves, messages. The prompt has
 * no line end, so a line break is put after it first.
 */
std::vector<std::string> events(const std::string& output) {
    const std::string text = split(output);
    static const char* const kept[] = {"Enter move",    "Last move:",     "Nothing to",  "Invalid", "Game over",
                                       "Number format", "File not found", "Parse error", "IO error"};
    std::vector<std::string> ret;
    std::istringstream ss(text);
    // A line is kept when it starts with one of the words, which rfind at position 0 tests;
    // "Invalid" thus covers both "Invalid move:" and "Invalid FEN:". Boards, evaluations and
    // getpos output are dropped.
    for (std::string line; std::getline(ss, line);)
        for (const char* k : kept)
            if (line.rfind(k, 0) == 0) {
                ret.push_back(line);
                break;
            }
    return ret;
}

// True if line occurs as a complete line, not just as part of one. The line break put in front of
// the text lets the first line match too; a last line without a line end does not match, except a
// prompt, which split has ended.
bool hasLine(const std::string& output, const std::string& line) {
    std::string text(1, '\n');
    text += split(output);
    std::string needle(1, '\n');
    needle += line;
    needle += '\n';
    return text.find(needle) != std::string::npos;
}

// These are two commands, and each uses up a prompt: an events list of a script that starts with
// them has two more prompts at its front.
const std::string kQuiet = "book off\ntime 0\n";  // quick, repeatable computer moves

}  // namespace

TEST(TextModeSessionTest, ScreenAfterFirstMoveAndBookReply) {
    // The book stays on, so Black's reply is not fixed; the test reads it from the output and
    // checks it against the book moves printed before it.
    const Session s = run("e4\nquit\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(std::regex_search(s.out, std::regex("^Book moves:\\d+ \\(parse time:\\d+\\.\\d{3}\\)\n")));
    EXPECT_NE(s.out.find("Eval: 0.00\n    +----+"), std::string::npos);

    // Ranks 4 to 2 after 1. e4: the pawn stands in the fifth cell of rank 4 and its cell on rank 2
    // is empty. Dark empty squares show as "..".
    const std::string board1 =
        "    |    | .. |    | .. |  P | .. |    | .. |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    | .. |    | .. |    | .. |    | .. |    |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    |  P |  P |  P |  P |    |  P |  P |  P |\n";
    // Standard input is not echoed, so what the program prints after reading a move follows the
    // prompt on the same line.
    const std::size_t first = s.out.find("Enter move (white):Last move: 1. e4\nEval: ");
    ASSERT_NE(first, std::string::npos) << s.out;
    EXPECT_NE(s.out.find(board1, first), std::string::npos);

    // Group 1 is the whole list of book moves with their numbers, group 3 the move played; group 2
    // is just the repeated entry inside the list.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(s.out, m, std::regex("\nBook moves: ((\\S+\\(\\d+\\) )+)\nLast move: 1\\.\\.\\. (\\S+)\n")))
        << s.out;
    const std::string bookMoves = m[1];
    const std::string reply = m[3];
    // The blank in front and the "(" behind make this a match of a whole entry: a reply of c5 is
    // not found inside "Nc5(3)".
    EXPECT_NE((" " + bookMoves).find(" " + reply + "("), std::string::npos) << bookMoves << " / " << reply;
    // Then the evaluation, the board and the prompt for White.
    const std::size_t second = s.out.find("Last move: 1... " + reply + "\nEval: ");
    ASSERT_NE(second, std::string::npos);
    // The board is 17 lines, 9 borders and 8 ranks between them. The $ after the prompt shows that
    // quit prints nothing more.
    EXPECT_TRUE(std::regex_search(
        s.out.substr(second),
        std::regex("^Last move: [^\n]*\nEval: -?\\d+\\.\\d\\d\n(    [+|][^\n]*\n){17}Enter move \\(white\\):$")));
}

TEST(TextModeSessionTest, BookOnServesEitherColour) {
    // "book on" has to cancel the "book off" before it. swap then leaves White to the computer,
    // which opens the game from the book.
    const Session s = run("book off\nbook on\nswap\nquit\n");
    EXPECT_NE(s.out.find("\nBook moves: e4(91) Nf3(6) d4(21) c4(11) Nc3(3) g3(5) f4(4) b3(1) \nLast move: 1. "),
              std::string::npos)
        << s.out;
    // The choice among the listed moves is not fixed, so each of the eight is accepted.
    EXPECT_TRUE(std::regex_search(s.out, std::regex("\nLast move: 1\\. (e4|Nf3|d4|c4|Nc3|g3|f4|b3)\n")));

    // The same swap with the book off: the computer still has to move, but by a search, which
    // prints a "Time:" line.
    const Session off = run(kQuiet + "swap\nquit\n");
    EXPECT_EQ(off.out.find("Book moves: "), std::string::npos);
    EXPECT_NE(off.out.find("Time: "), std::string::npos);  // it searched
}

// The computer plays a Chess960 game as any other, searching: the book knows only standard chess;
// from start 518 it serves it.
TEST(TextModeSessionTest, ComputerPlaysAChess960Game) {
    // The book is not switched off here, so the missing "Book moves:" line is due to the start
    // position. go makes the computer move first, as White.
    const Session s = run("time 50\nnew960 2\ngo\nquit\n");
    EXPECT_NE(s.out.find("Chess960 start position 2\n"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("Book moves: "), std::string::npos) << s.out;
    EXPECT_TRUE(std::regex_search(s.out, std::regex("\nLast move: 1\\. \\S+\n"))) << s.out;

    const Session standard = run("new960 518\ngo\nquit\n");
    EXPECT_NE(standard.out.find("\nBook moves: e4(91) "), std::string::npos) << standard.out;
}

TEST(TextModeSessionTest, UndoRedoSwapAndGo) {
    // After e4 and the reply there are two half-moves to take back. The first undo removes the
    // reply, the empty line removes e4, and the next undo finds nothing. Two redos bring both back
    // and the third finds nothing.
    const Session s = run(kQuiet + "e4\nundo\n\nundo\nredo\nredo\nredo\ngo\nquit\n");
    const std::vector<std::string> ev = events(s.out);
    ASSERT_GE(ev.size(), 5u) << s.out;
    // The reply is the computer's own choice, so it is taken from the output: three prompts and
    // "Last move: 1. e4" come before it, which puts it at index 4.
    const std::string reply = ev[4];
    EXPECT_TRUE(reply.starts_with("Last move: 1... ")) << reply;
    const std::vector<std::string> expected = {// book off, time 0, e4 and the reply
                                               "Enter move (white):", "Enter move (white):", "Enter move (white):",
                                               "Last move: 1. e4", reply, "Enter move (white):",
                                               // undo: the human plays Black
                                               "Last move: 1. e4", "Enter move (black):",
                                               // an empty line repeats undo
                                               "Enter move (white):", "Nothing to undo", "Enter move (white):",
                                               // redo twice, then nothing left
                                               "Last move: 1. e4", "Enter move (black):", reply,
                                               "Enter move (white):", "Nothing to redo", reply, "Enter move (white):"};
    // Has to stop the test here, since the range and the three indexes below would otherwise run
    // past the end of ev.
    ASSERT_GE(ev.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + expected.size()), expected);
    // go: the computer takes White and moves; the human is asked for Black.
    EXPECT_EQ(ev[expected.size()], reply);
    EXPECT_TRUE(ev[expected.size() + 1].starts_with("Last move: 2. ")) << ev[expected.size() + 1];
    EXPECT_EQ(ev[expected.size() + 2], "Enter move (black):");
    // Exactly three events follow go: the old last move shown again, the computer's move, and the
    // prompt. quit adds none.
    EXPECT_EQ(ev.size(), expected.size() + 3);
}

TEST(TextModeSessionTest, ListWithOffersResignationAndResult) {
    // The first list shows a running game with an offer, the second a finished one. Nf3 comes
    // after the resignation, so it must be refused although the move itself is an ordinary one.
    const Session s = run(kQuiet + "draw offer e4\nlist\nresign\nlist\nNf3\nquit\n");
    EXPECT_TRUE(hasLine(s.out, "Last move: 1. e4 (offer draw)")) << s.out;
    const std::string text = split(s.out);
    // The "(d)" marks the offer in the move list. No result stands between the moves and the next
    // "Last move:" line, as the game is still on.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  1\\.  e4 \\(d\\)     \\S+ {4,10}\nLast move: 1\\.\\.\\. ")));
    EXPECT_TRUE(hasLine(s.out, "Game over, white resigns!"));
    // After White's resignation the same list ends with the result, 0-1.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  1\\.  e4 \\(d\\)     \\S+ +\n0-1\n")));
    EXPECT_TRUE(hasLine(s.out, "Invalid move: Nf3"));
}

TEST(TextModeSessionTest, ARefusedDrawOfferLeavesNoOfferBehind) {
    // The rook on a1 cannot reach h2, so the command that carries the offer is refused as a whole.
    // Ra2 is then played without an offer; if the earlier one had stuck, this move would show it.
    const Session s = run(kQuiet + "setpos 7k/8/8/8/8/8/8/R6K w - - 10 60\ndraw offer Rh2\nRa2\nlist\nquit\n");
    EXPECT_NE(s.out.find("Enter move (white):Invalid move: draw offer Rh2\n"), std::string::npos) << s.out;
    EXPECT_TRUE(hasLine(s.out, "Last move: 60. Ra2")) << s.out;
    EXPECT_EQ(s.out.find("(offer draw)"), std::string::npos) << s.out;
    // The list takes its move number from the FEN, 60, right-aligned so that it starts one column
    // before a single digit. No "(d)" follows Ra2.
    EXPECT_TRUE(std::regex_search(split(s.out), std::regex("\n 60\\.  Ra2        \\S+ +\n"))) << s.out;
}

TEST(TextModeSessionTest, SetposGetposAndBadFen) {
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    // The first FEN is valid and gives Black the move. The second has no kings, and the third has
    // an "x" where the half-move clock belongs.
    const Session s = run("setpos " + fen +
                          "\ngetpos\nsetpos 8/8/8/8/8/8/8/8 w\nsetpos 4k3/8/8/8/8/8/8/4K3 w - - x 1\n"
                          "getpos\nquit\n");
    const std::vector<std::string> ev = events(s.out);
    // The prompt stays with Black after both bad FENs, a first sign that the position was kept.
    // getpos output is not an event, so each getpos shows up only as the prompt that follows it.
    EXPECT_EQ(ev, (std::vector<std::string>{
                      "Enter move (white):", "Enter move (black):", "Enter move (black):",
                      "Invalid FEN: 8/8/8/8/8/8/8/8 w (White must have exactly one king)",
                      "Enter move (black):", "Invalid FEN: 4k3/8/8/8/8/8/8/4K3 w - - x 1 (For input string: \"x\")",
                      "Enter move (black):", "Enter move (black):"}));
    EXPECT_TRUE(hasLine(s.out, fen));
    // The bad FENs left the game as it was: getpos prints the same FEN twice.
    std::size_t count = 0;
    // The setpos line is input and not echoed, so the FENs counted here come from the two getpos
    // commands.
    for (std::size_t i = s.out.find(fen); i != std::string::npos; i = s.out.find(fen, i + 1))
        count++;
    EXPECT_EQ(count, 2u);
}

TEST(TextModeSessionTest, RepetitionClaimsWithAndWithoutAMove) {
    // The human plays every move: each computer reply is taken back at once.
    std::string script = kQuiet;
    // With each reply undone, the script's next move is for the other side. The start position has
    // stood on the board twice by now, at the start and after 2... Ng8, and another Ng8 would make
    // it three times. The position after 4. Ng1 has occurred just twice, first after 2. Ng1.
    for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"})
        script += std::string(m) + "\nundo\n";
    // The first claim rests on the present position, the second on the one that Ng8 would bring
    // about.
    script += "draw rep\ndraw rep Ng8\nlist\nquit\n";
    const Session s = run(script);
    const std::vector<std::string> ev = events(s.out);
    // Guards the ev.end() - 9 below, which would point before the first element of a shorter list.
    ASSERT_GE(ev.size(), 9u);
    // The claim without a move is an offer: no verdict, Black is asked again.
    EXPECT_EQ(std::vector<std::string>(ev.end() - 9, ev.end()),
              (std::vector<std::string>{"Enter move (black):", "Last move: 4. Ng1",
                                        "Enter move (black):", "Last move: 4. Ng1", "Game over, draw by repetition!",
                                        "Enter move (black):", "Last move: 4. Ng1", "Game over, draw by repetition!",
                                        "Enter move (black):"}))
        << s.out;
    // Black's column in row 4 is blank: Ng8 was named in the claim, but the game ended without the
    // move being played.
    EXPECT_NE(s.out.find("  1.  Nf3        Nf6       \n"
                         "  2.  Ng1        Ng8       \n"
                         "  3.  Nf3        Nf6       \n"
                         "  4.  Ng1              \n"
                         "1/2-1/2\n"),
              std::string::npos)
        << s.out;
}

TEST(TextModeSessionTest, FiftyMoveClaimWithAMove) {
    // The half-move clock stands at 99 and a knight move neither captures nor moves a pawn, so Nf3
    // would bring it to 100, fifty moves by each side.
    const Session s = run("setpos 4k3/8/8/8/8/8/4P3/4K1N1 w - - 99 80\ndraw 50 Nf3\nlist\nquit\n");
    EXPECT_TRUE(hasLine(s.out, "Game over, draw by 50 move rule!")) << s.out;
    // The list holds no move, just the result, because the claimed Nf3 was not played. White is
    // still the side at the prompt for the same reason.
    EXPECT_NE(s.out.find("Game over, draw by 50 move rule!\nEnter move (white):1/2-1/2\n"), std::string::npos);
    EXPECT_EQ(s.out.find("Last move:"), std::string::npos);
}

TEST(TextModeSessionTest, StalemateAndInsufficientMaterial) {
    // In the first position the queen on f7 covers g8, g7 and h7, so Black is not in check and has
    // no move. The second leaves a king and bishop against a king; Kd4 would be possible on the
    // board, but the finished game refuses it.
    const Session s =
        run("setpos 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\nKg8\nsetpos 8/8/4k3/8/8/3BK3/8/8 w - - 0 1\nKd4\nquit\n");
    EXPECT_EQ(events(s.out),
              (std::vector<std::string>{"Enter move (white):", "Game over, draw by stalemate!",
                                        "Enter move (black):", "Invalid move: Kg8", "Game over, draw by stalemate!",
                                        "Enter move (black):", "Game over, draw by impossibility of mate!",
                                        "Enter move (white):", "Invalid move: Kd4",
                                        "Game over, draw by impossibility of mate!", "Enter move (white):"}))
        << s.out;
}

TEST(TextModeSessionTest, TimeWithABadNumberAndHelp) {
    // "1x" is not a number and gets a line of its own before "Invalid move:"; -1 is a number, but
    // is refused all the same.
    const Session s = run("time 1x\ntime -1\nhelp\nquit\n");
    EXPECT_NE(s.out.find("Number format exception: For input string: \"1x\"\nInvalid move: time 1x\n"),
              std::string::npos)
        << s.out;
    EXPECT_TRUE(hasLine(s.out, "Invalid move: time -1"));
    const std::size_t h = s.out.find("Enter a move, or one of the following special commands:\n");
    ASSERT_NE(h, std::string::npos);
    // The help text ends where the screen is drawn again, and "Eval:" is taken as the start of
    // that, so the help itself must not contain this word.
    const std::string help = s.out.substr(h, s.out.find("Eval:", h) - h);
    // A command added to the help text changes this count.
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 24);
    EXPECT_NE(help.find("\n  new             - Start a new game\n  new960 [N]      - "), std::string::npos);
    EXPECT_NE(help.find("\n  draw rep [move] - Claim draw by repetition\n"), std::string::npos);
    EXPECT_NE(help.find("\n  testsuite filename maxtime\n  book on|off     - Turn opening book on/off\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n  quit            - Terminate program\n  threads [N]     - "), std::string::npos);
    EXPECT_TRUE(help.ends_with("\n  lines [N]       - Set or show lines the computer prints after a search (1-10)\n"));
}

// lines N: after its printout the computer's search prints its N best lines, the first the move it
// plays; lines 1 prints none, as without the command.
TEST(TextModeSessionTest, LinesArePrintedAfterTheSearch) {
    // The first reply is searched with three lines and the second with one, so both behaviours are
    // seen in one game.
    const Session s = run("lines 3\n" + kQuiet + "e4\nlines 1\nd4\nquit\n");
    EXPECT_TRUE(hasLine(s.out, "Lines: 3")) << s.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(s.out, m,
                                  std::regex("\nTime: [^\n]*\nLine 1: -?\\d+\\.\\d\\d (\\S+)[^\n]*\n"
                                             "Line 2: -?\\d+\\.\\d\\d \\S+[^\n]*\nLine 3: [^\n]*\n"
                                             "Last move: 1\\.\\.\\. (\\S+)\n")))
        << s.out;
    EXPECT_EQ(m[1], m[2]);
    const std::size_t second = s.out.find("Last move: 2. d4");
    ASSERT_NE(second, std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("\nLine ", second), std::string::npos) << s.out;
}

// level ELO: the computer's next search is the level's (at 800 a single ply, with time to spare);
// level off gives it back its full depth.
TEST(TextModeSessionTest, ALevelLimitsTheNextSearch) {
    // The time setting is the same for both replies, so a difference in depth comes from the
    // level.
    const Session s = run("level 800\nbook off\ntime 300\ne4\nlevel off\nd4\nquit\n");
    EXPECT_TRUE(hasLine(s.out, "Level: 800")) << s.out;
    // The answer to "level off" divides the output: the reply to e4 was searched before it, the
    // reply to d4 after it.
    const std::size_t off = s.out.find("Level: full strength\n");
    ASSERT_NE(off, std::string::npos) << s.out;
    const std::string first = s.out.substr(0, off);
    const std::string second = s.out.substr(off);
    // The blanks around the number matter: without the last one, "depth:1" would also be found in
    // "depth:12".
    EXPECT_NE(first.find(" depth:1 "), std::string::npos) << s.out;
    EXPECT_EQ(first.find(" depth:2 "), std::string::npos) << s.out;
    EXPECT_NE(second.find(" depth:4 "), std::string::npos) << s.out;
}

TEST(TextModeSessionTest, TestSuiteResultLines) {
    TempDir tmp;
    // Ends after the en passant field, so that a test can append the best moves directly. Rd8 is
    // mate: the rook covers the back rank and Black's own pawns block the king.
    const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";
    const std::string suite = tmp.write("suite.epd",
                                        "# back-rank mates\n"
                                        "\n" +
                                            mate + " bm Rd8#; id \"right\";\n" + mate + " bm Kf1; id \"wrong\";\n" +
                                            mate + " bm Kf1 Rd8; id \"second choice\";\n" + mate +
                                            " bm Qh7; id \"no queen\";\n" + mate + " bm Rd8#;\n");
    const Session s = run("testsuite " + suite + " 100\nquit\n");
    const std::string text = split(s.out);
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  3 :   Rd8#  \\d{5} 1 001/001 Rd8# : Rd8#( \\S+)* *\n")))
        << s.out;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  4 :   Rd8#  \\d{5} 0 001/002 Kf1 : Rd8#[^\n]*\n")));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  5 :   Rd8#  \\d{5} 1 002/003 Kf1 Rd8 : Rd8#[^\n]*\n")));
    EXPECT_TRUE(hasLine(s.out, "Parse error, line 6: Invalid move Qh7"));
    EXPECT_EQ(s.out.find("\n  7 :"), std::string::npos);  // the run ended at the fault
    EXPECT_EQ(s.status, 0);
}

TEST(TextModeSessionTest, TestSuiteFailures) {
    TempDir tmp;
    const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";
    // One testsuite command that must fail, with the message it has to produce.
    struct Case {
        std::string args;   // after "testsuite "
        std::string lines;  // expected output lines, the prompt split off
    };
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    static const char elfStart[] =
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\xff\xfe bm";
    // The explicit length keeps the NUL bytes in the middle, at which a plain conversion from
    // char* would stop; minus one drops the terminator.
    const std::string binary(elfStart, sizeof(elfStart) - 1);
    // The first two cases name the same absent file: with "x1" the number is reported and not the
    // file, so the number is checked first. A missing time limit belongs to no line of the suite
    // and is reported as line -1. In binary.epd, " bm" is the end of the file, so the blank after
    // it is missing.
    const std::vector<Case> cases = {
        {"/no/such/suite.epd x1",
         "Number format exception: For input string: \"x1\"\n"
         "Invalid move: testsuite /no/such/suite.epd x1\n"},
        {"/no/such/suite.epd 10",
         "File not found: /no/such/suite.epd (No such file or directory)\n"
         "Invalid move: testsuite /no/such/suite.epd 10\n"},
        {tmp.dir.string() + " 10", "File not found: " + tmp.dir.string() +
                                       " (Is a directory)\nInvalid move: testsuite " + tmp.dir.string() + " 10\n"},
        {tmp.write("any.epd", mate + " bm Rd8#;\n"), "Parse error, line -1: Missing time limit after the file name\n"},
        {tmp.write("nobm.epd", "# x\n" + mate + " Rd8#;\n") + " 10", "Parse error, line 2: Missing \" bm \"\n"},
        {tmp.write("nosemi.epd", mate + " bm Rd8#\n") + " 10",
         "Parse error, line 1: Missing \";\" after the best moves\n"},
        {tmp.write("badfen.epd", "6k1/5ppp/8/8/8/8/5PPP/3R2X1 w - - bm Rd8#;\n") + " 10",
         "Parse error, line 1: Invalid piece\n"},
        {tmp.write("clock.epd", mate + " x 1 bm Rd8#;\n") + " 10",
         "Number format exception: For input string: \"x\"\nInvalid move: testsuite " +
             (tmp.dir / "clock.epd").string() + " 10\n"},
        {tmp.write("binary.epd", binary) + " 10", "Parse error, line 1: Missing \" bm \"\n"},
        {tmp.write("huge.epd", std::string(70000, 'p') + " bm e4;\n") + " 10",
         "Parse error, line 1: Line longer than 65536 characters\n"},
        {tmp.write("mated.epd", "7k/6Q1/6K1/8/8/8/8/8 b - - bm Kxg7;\n") + " 10",
         "Parse error, line 1: No legal moves in the position\n"},
    };
    // The cases run one after another in a single session, so each failure must leave the program
    // able to take the next command. The final getpos shows that the game still stands at the
    // start position.
    std::string script;
    for (const Case& c : cases)
        script += "testsuite " + c.args + "\n";
    script += "getpos\nquit\n";
    const Session s = run(script);
    EXPECT_EQ(s.status, 0);
    const std::string text = split(s.out);
    for (const Case& c : cases)
        EXPECT_NE(text.find("\n" + c.lines), std::string::npos) << c.args << "\n" << s.out;
    // Nothing was disturbed.
    EXPECT_TRUE(hasLine(s.out, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
}

TEST(TextModeSessionTest, UciHandOverAndModeSelection) {
    // uci is typed at the move prompt here; the lines after it are then answered by the UCI
    // protocol, from the same input.
    const Session handOver = run("uci\nisready\nquit\n");
    EXPECT_EQ(handOver.status, 0);
    EXPECT_NE(handOver.out.find("Enter move (white):id name Zelphyr 1.04\n"), std::string::npos) << handOver.out;
    EXPECT_TRUE(hasLine(handOver.out, "uciok"));
    EXPECT_TRUE(hasLine(handOver.out, "readyok"));

    // Started with the argument, the program shows neither board nor prompt, so the whole output
    // can be compared.
    const Session engine = run("isready\nquit\n", "uci");
    EXPECT_EQ(engine.status, 0);
    EXPECT_EQ(engine.out, "Zelphyr 1.04 by Ormsvard\nreadyok\n");

    // Just the exact word "uci" on its own selects the protocol: capitals, an extra word or an
    // unknown argument lead to text mode.
    for (const char* args : {"UCI", "uci extra", "gui extra", "anything"}) {
        const Session text = run("quit\n", args);
        EXPECT_EQ(text.status, 0) << args;
        EXPECT_TRUE(text.out.ends_with("Enter move (white):")) << args << "\n" << text.out;
    }
}

// "bench" ends with the total the search's signature is known by; with any other arguments
// besides one depth it is text mode as before.
TEST(TextModeSessionTest, BenchArgumentRunsTheFixedDepthSearches) {
    // The node totals must come out the same on each run. A change that makes the search visit
    // other nodes changes these numbers.
    struct Case {
        const char* args;
        const char* nodes;
    } cases[] = {{"bench", "6818736"}, {"bench 5", "391200"}};
    for (const Case& c : cases) {
        const Session s = run("", c.args);
        EXPECT_EQ(s.status, 0) << c.args;
        const std::vector<std::string> out = support::lines(s.out);
        // Has to stop the test on a wrong count, since out.back() on an empty list is undefined.
        // The speed in the last line varies from run to run and is matched just as digits.
        ASSERT_EQ(out.size(), 12u) << s.out;
        EXPECT_TRUE(std::regex_match(out.back(), std::regex(std::string(c.nodes) + " nodes [0-9]+ nps"))) << out.back();
    }
    // A depth of 0, a word, a second number and a capital letter each fall outside the bench form.
    for (const char* args : {"bench 0", "bench five", "bench 5 6", "Bench"}) {
        const Session text = run("quit\n", args);
        EXPECT_EQ(text.status, 0) << args;
        EXPECT_TRUE(text.out.ends_with("Enter move (white):")) << args << "\n" << text.out;
    }
}

TEST(TextModeSessionTest, GuiIsNotAvailable) {
    if (ZELPHYR_HAS_GUI)
        GTEST_SKIP() << "this build has the graphical front end (GuiStartupTest)";
    // The script would be played in text mode; the empty standard output shows that the program
    // does not fall back to it.
    const Session s = run("e4\nquit\n", "gui");
    EXPECT_NE(s.status, 0);
    EXPECT_EQ(s.out, "");
    EXPECT_FALSE(s.err.empty());
    // One line break means a one-line message.
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1);
}

TEST(TextModeSessionTest, EndOfInputEndsTheProgram) {
    // There is no quit in this script: the end of the input must end the program in the same
    // orderly way, with status 0 and nothing printed after the last prompt.
    const Session s = run(kQuiet + "e4\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.out.ends_with("Enter move (white):")) << s.out;
    // Even with no input at all, the first screen and its prompt are printed before the program
    // ends.
    const Session empty = run("");
    EXPECT_EQ(empty.status, 0);
    EXPECT_TRUE(empty.out.ends_with("Enter move (white):"));
}
