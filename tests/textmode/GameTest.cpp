/*
 * Drives the text-mode game through its command strings and checks the record, the game state and
 * the exact printed text. Two scripted players stand in for the human and the computer, and the
 * game writes to a string stream. A case either hands commands straight to processString or fills
 * the scripts and lets play() fetch the answers. State and output build up within a case, so the
 * order of commands matters and the stream is emptied before an exact comparison. The engine
 * settings need a real computer player and have a case outside the fixture.
 */
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board/TextIO.h"
#include "chess/engine/StrengthLevel.h"
#include "chess/game/ComputerPlayer.h"
#include "chess/textmode/Game.h"

using namespace chess;
using GS = Game::GameState;

namespace {

/** A player answering from a script, remembering what it was asked. */
class ScriptedPlayer : public Player {
public:
    explicit ScriptedPlayer(bool human) : human(human) {}
    void useBook(bool on) override { bookOn = on; }
    void timeLimit(int minT, int maxT) override {
        minTime = minT;
        maxTime = maxT;
    }
    bool isHumanPlayer() const override { return human; }
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override {
        askedWhite.push_back(pos.whiteMove);
        offers.push_back(drawOffer);
        historySizes.push_back(int(history.size()));
        // An exhausted script quits, so play() ends instead of asking forever. The question is
        // recorded before this test, so the final one counts too.
        if (script.empty())
            return "quit";
        std::string cmd = script.front();
        script.pop_front();
        return cmd;
    }
    void clearTT() override { clears++; }

    bool human;
    std::deque<std::string> script;
    bool bookOn = true;
    // The start values differ from the times the cases set, which shows whether a time command
    // arrived.
    int minTime = -2, maxTime = -2;
    int clears = 0;
    std::vector<bool> askedWhite;
    std::vector<bool> offers;
    std::vector<int> historySizes;
};

struct GameTest : ::testing::Test {
    ScriptedPlayer human{true};
    ScriptedPlayer computer{false};
    std::ostringstream out;
    // Declared last because it takes the addresses of both players and a reference to the stream;
    // members are built in order and destroyed in reverse.
    Game game{&human, &computer, out};

    // A failed ASSERT leaves this helper but not the calling case, which goes on with the moves
    // made so far.
    void play(const std::vector<std::string>& moves) {
        for (const std::string& m : moves)
            ASSERT_TRUE(game.processString(m)) << m;
    }
    // Acceptance here means that the command was recognised. A bad FEN is also accepted, with a
    // message and an unchanged game, so a typing error in a case's FEN shows up only in its later
    // checks.
    void setpos(const std::string& fen) { ASSERT_TRUE(game.processString("setpos " + fen)); }
    std::string fen() { return TextIO::toFEN(game.pos); }
};

}  // namespace

TEST_F(GameTest, UndoRedoAndANewMoveDropsTheTakenBackMoves) {
    EXPECT_TRUE(game.processString("undo"));
    EXPECT_EQ(out.str(), "Nothing to undo\n");
    EXPECT_EQ(game.whitePlayer, &human);  // nothing undone, nothing swapped

    play({"e4", "e5", "Nf3"});
    const std::string afterNf3 = fen();
    ASSERT_TRUE(game.processString("undo"));
    ASSERT_TRUE(game.processString("undo"));
    // Undo moves the index back and leaves the list whole, which is what redo steps through. Each
    // successful step also swaps the players' sides, so two steps restore them.
    EXPECT_EQ(game.currentMove, 1);
    EXPECT_EQ(game.moveList.size(), 3u);
    EXPECT_EQ(game.whitePlayer, &human);  // two swaps
    ASSERT_TRUE(game.processString("redo"));
    ASSERT_TRUE(game.processString("redo"));
    EXPECT_EQ(fen(), afterNf3);
    out.str("");
    ASSERT_TRUE(game.processString("redo"));
    EXPECT_EQ(out.str(), "Nothing to redo\n");

    ASSERT_TRUE(game.processString("undo"));
    ASSERT_TRUE(game.processString("undo"));
    // From index 1 the new move replaces e5 and drops Nf3. The moves, their undo records and the
    // draw offers must shrink together, as they share one index.
    play({"c5"});
    EXPECT_EQ(game.currentMove, 2);
    EXPECT_EQ(game.moveList.size(), 2u);
    EXPECT_EQ(game.uiInfoList.size(), 2u);
    EXPECT_EQ(game.drawOfferList.size(), 2u);
    EXPECT_EQ(game.getMoveListString(), "  1.  e4         c5        \n");
}

TEST_F(GameTest, RepetitionClaims) {
    // Counted in half-moves, the start position stands at 0 and 4, and the position after Ng1 with
    // Black to move at 3 and 7.
    play({"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"});
    // The current position has occurred twice only: the claim turns into an offer.
    EXPECT_TRUE(game.handleDrawCmd("rep"));
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    EXPECT_TRUE(game.pendingDrawOffer);
    // After Ng8 the start position stands for the third time; Ng8 is not recorded.
    EXPECT_TRUE(game.processString("draw rep Ng8"));
    EXPECT_EQ(game.getGameState(), GS::DRAW_REP);
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by repetition!");
    EXPECT_EQ(game.currentMove, 7);
    EXPECT_FALSE(game.processString("Ng8"));  // no moves once the game is over
    // Ng1 and 14 spaces make 17 characters, the width of a row that lacks Black's move; elsewhere
    // "e4 (d)" with 11 spaces gives the same.
    EXPECT_TRUE(game.getMoveListString().ends_with("  4.  Ng1" + std::string(14, ' ') + "\n1/2-1/2\n"));
    // Undo reopens the game.
    ASSERT_TRUE(game.processString("undo"));
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
}

TEST_F(GameTest, InvalidRepetitionClaimWithAMovePlaysItWithAnOffer) {
    play({"Nf3", "Nf6"});
    EXPECT_TRUE(game.processString("draw rep Ng1"));
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    EXPECT_EQ(game.currentMove, 3);
    // The failed claim's offer is now recorded with the move Ng1, so none is left waiting for a
    // later move.
    EXPECT_TRUE(game.haveDrawOffer());
    EXPECT_FALSE(game.pendingDrawOffer);
}

TEST_F(GameTest, CastlingRightsCountForRepetition) {
    // After 3...Ke8 and 5...Ke8 the placement is that after 1...e5, but without castling rights.
    play({"e4", "e5", "Ke2", "Ke7", "Ke1", "Ke8", "Ke2", "Ke7", "Ke1", "Ke8"});
    EXPECT_TRUE(game.processString("draw rep"));
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    // These moves lead up to 7...Ke8, the third time this placement stands without castling
    // rights. Had rights been ignored, the claim after 5...Ke8 would already have succeeded.
    play({"Ke2", "Ke7", "Ke1"});
    EXPECT_TRUE(game.processString("draw rep Ke8"));
    EXPECT_EQ(game.getGameState(), GS::DRAW_REP);
}

TEST_F(GameTest, FiftyMoveClaims) {
    // The clock counts half-moves, so one quiet move takes it from 99 to 100, fifty moves by each
    // side. The pawn matters: king and knight against a bare king would end the game before any
    // claim.
    const std::string fen99 = "4k3/8/8/8/8/8/4P3/4K1N1 w - - 99 80";
    setpos(fen99);
    EXPECT_TRUE(game.processString("draw 50 Nf3"));
    EXPECT_EQ(game.getGameState(), GS::DRAW_50);
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by 50 move rule!");
    EXPECT_EQ(game.currentMove, 0);  // the claimed move is not recorded

    // The claim above ended the game, so the position is set again to start from a live one.
    setpos(fen99);
    EXPECT_TRUE(game.processString("draw 50"));  // clock 99: an offer
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    EXPECT_TRUE(game.pendingDrawOffer);

    setpos(fen99);
    EXPECT_TRUE(game.processString("draw 50 e4"));  // a pawn move resets the clock: offer and move
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    EXPECT_EQ(game.currentMove, 1);
    EXPECT_EQ(game.getMoveListString(), " 80.  e4 (d)" + std::string(11, ' ') + "\n");
}

TEST_F(GameTest, OfferAndAccept) {
    EXPECT_TRUE(game.processString("draw accept"));  // no offer: nothing happens
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    EXPECT_TRUE(game.processString("draw offer e4"));
    EXPECT_TRUE(game.haveDrawOffer());
    EXPECT_FALSE(game.processString("draw offer xx"));  // not a move: refused, no offer kept
    EXPECT_FALSE(game.pendingDrawOffer);
    EXPECT_EQ(game.currentMove, 1);
    // Answering an offer with a move does not accept it; this move carries an offer of its own.
    play({"draw offer e5"});
    EXPECT_TRUE(game.haveDrawOffer());
    EXPECT_EQ(game.getMoveListString(), "  1.  e4 (d)     e5 (d)    \n");
    EXPECT_FALSE(game.processString("draw nonsense"));
    play({"draw offer Nf3"});
    // Black accepts the offer that came with Nf3. The refused command before that move left
    // nothing behind.
    EXPECT_TRUE(game.processString("draw accept"));
    EXPECT_EQ(game.getGameState(), GS::DRAW_AGREE);
    EXPECT_EQ(game.getMoveListString(), "  1.  e4 (d)     e5 (d)    \n  2.  Nf3 (d)          \n1/2-1/2\n");
}

TEST_F(GameTest, ResignationUndoAndRedo) {
    play({"e4"});
    ASSERT_TRUE(game.processString("resign"));  // Black is to move
    EXPECT_EQ(game.getGameState(), GS::RESIGN_BLACK);
    EXPECT_EQ(game.getGameStateString(), "Game over, black resigns!");
    EXPECT_TRUE(game.getMoveListString().ends_with("\n1-0\n"));
    ASSERT_TRUE(game.processString("resign"));  // over already: no change
    EXPECT_EQ(game.getGameState(), GS::RESIGN_BLACK);
    // Undo lifts the resignation and also takes back e4, which is why the next resignation is
    // White's.
    ASSERT_TRUE(game.processString("undo"));
    EXPECT_EQ(game.getGameState(), GS::ALIVE);
    ASSERT_TRUE(game.processString("resign"));
    EXPECT_EQ(game.getGameState(), GS::RESIGN_WHITE);
    EXPECT_TRUE(game.getMoveListString().ends_with("0-1\n"));
    ASSERT_TRUE(game.processString("redo"));  // redo keeps the resignation
    EXPECT_EQ(game.getGameState(), GS::RESIGN_WHITE);
}

TEST_F(GameTest, StatesOfTheBoard) {
    struct Case {
        const char* fen;
        GS state;
    };
    // Squares with an odd sum of file and rank, counted from 0, are light: c8 gives 2+7 and f1
    // gives 5+0, so those bishops share a colour, while d8 gives 3+7 and is dark. The stalemate
    // with a lone bishop meets the material rule too, so it pins down which test comes first.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", GS::DRAW_NO_MATE},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", GS::DRAW_NO_MATE},
        {"2b1k3/8/8/8/8/8/8/4KB2 w - - 0 1", GS::DRAW_NO_MATE},  // bishops on light squares
        {"3bk3/8/8/8/8/8/8/4KB2 w - - 0 1", GS::ALIVE},          // opposite colours
        {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", GS::ALIVE},          // two knights
        {"4k3/8/8/8/8/8/8/4KBn1 w - - 0 1", GS::ALIVE},          // bishop and knight
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", GS::ALIVE},
        {"8/8/8/4b3/8/8/5k2/7K w - - 0 1", GS::WHITE_STALEMATE},  // board rules come first
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", GS::BLACK_STALEMATE},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", GS::WHITE_MATE},
        {"4k3/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", GS::BLACK_MATE},
    };
    for (const Case& c : cases) {
        setpos(c.fen);
        EXPECT_EQ(game.getGameState(), c.state) << c.fen;
    }
    setpos("8/8/8/4b3/8/8/5k2/7K w - - 0 1");
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by stalemate!");
    // The command is accepted, yet the result from the board stands: a finished game cannot be
    // resigned.
    ASSERT_TRUE(game.processString("resign"));  // over already
    EXPECT_EQ(game.getGameState(), GS::WHITE_STALEMATE);
    setpos("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(game.getGameStateString(), "Game over, white mates!");
    // A position that is already decided has no move rows, just the result line.
    EXPECT_EQ(game.getMoveListString(), "1-0\n");
}

TEST_F(GameTest, MoveListStartingWithBlackToMove) {
    setpos("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(game.blackPlayer, &human);  // the human takes the side to move
    // With Black to move first, White's column is filled with dots so that e5 keeps its place
    // under move 1.
    play({"e5"});
    EXPECT_EQ(game.getMoveListString(), "  1.  ...        e5        \n");
    play({"Nf3"});
    EXPECT_EQ(game.getMoveListString(), "  1.  ...        e5        \n  2.  Nf3              \n");
}

TEST_F(GameTest, HistoryReachesBackToTheLastIrreversibleMove) {
    EXPECT_TRUE(game.getHistory().empty());
    play({"e4"});
    // Positions before a pawn move can never come back, so they are of no use for repetition and
    // are left out.
    EXPECT_TRUE(game.getHistory().empty());  // pawn move
    play({"Nf6", "Nc3", "Ng8"});
    const std::vector<Position> hist = game.getHistory();
    // The list holds the positions before Nf6, Nc3 and Ng8, oldest first. The current position is
    // not part of it, so the last entry has clock 2 while the board stands at 3.
    ASSERT_EQ(hist.size(), 3u);
    EXPECT_EQ(TextIO::toFEN(hist[0]), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(hist[2].halfMoveClock, 2);

    // A record set up with a running clock reaches its own start and no further.
    setpos("4k3/8/8/8/8/8/8/4K2R w - - 30 40");
    play({"Rh2", "Kd7"});
    // The clock now reads 32, but the record holds two earlier positions, so the walk back must
    // stop at its start rather than trust the clock.
    EXPECT_EQ(game.getHistory().size(), 2u);
}

TEST_F(GameTest, NewGameAndSetposResetTheRecordAndTheTables) {
    play({"e4"});
    // Clears are compared with a count taken just before, so any made earlier do not matter; a new
    // game adds one for each player.
    const int clearsBefore = human.clears + computer.clears;
    ASSERT_TRUE(game.processString("new"));
    EXPECT_EQ(game.currentMove, 0);
    EXPECT_TRUE(game.moveList.empty());
    EXPECT_EQ(human.clears + computer.clears, clearsBefore + 2);

    out.str("");
    // A refused FEN prints its reason and leaves the board alone, as the check for the start
    // position below confirms after two bad attempts.
    ASSERT_TRUE(game.processString("setpos 8/8/8/8/8/8/8/8 w"));
    EXPECT_EQ(out.str(), "Invalid FEN: 8/8/8/8/8/8/8/8 w (White must have exactly one king)\n");
    out.str("");
    ASSERT_TRUE(game.processString("setpos 4k3/8/8/8/8/8/8/4K2R w - - x 1"));
    EXPECT_EQ(out.str(), "Invalid FEN: 4k3/8/8/8/8/8/8/4K2R w - - x 1 (For input string: \"x\")\n");
    EXPECT_EQ(fen(), TextIO::startPosFEN);

    out.str("");
    ASSERT_TRUE(game.processString("getpos"));
    EXPECT_EQ(out.str(), std::string(TextIO::startPosFEN) + "\n");
}

TEST_F(GameTest, BookAndTimeCommandsReachBothPlayers) {
    EXPECT_TRUE(game.processString("book off"));
    EXPECT_FALSE(human.bookOn);
    EXPECT_FALSE(computer.bookOn);
    EXPECT_TRUE(game.processString("book on"));
    EXPECT_TRUE(computer.bookOn);
    // A command name must match whole, and its argument must be a known one; otherwise
    // handleCommand reports that it did not handle the text.
    EXPECT_FALSE(game.handleCommand("bookx"));
    EXPECT_FALSE(game.handleCommand("book maybe"));

    EXPECT_TRUE(game.processString("time 1000"));
    // One number sets both limits, so the minimum and the maximum are equal.
    EXPECT_EQ(computer.minTime, 1000);
    EXPECT_EQ(computer.maxTime, 1000);
    out.str("");
    EXPECT_FALSE(game.processString("time 12x"));
    EXPECT_EQ(out.str(), "Number format exception: For input string: \"12x\"\n");
    EXPECT_FALSE(game.handleCommand("time -5"));
    EXPECT_FALSE(game.handleCommand("timeout"));
    // None of the refused forms, with trailing letters, a minus sign or a longer name, has changed
    // the limit set earlier.
    EXPECT_EQ(computer.maxTime, 1000);
}

TEST_F(GameTest, HelpHasTwentyLinesAndTheChess960Command) {
    game.showHelp();
    const std::string text = out.str();
    // Newlines are counted, so adding or removing a line of help changes this number.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    EXPECT_TRUE(
        text.starts_with("Enter a move, or one of the following special commands:\n"
                         "  new             - Start a new game\n"
                         "  new960 [N]      - Start a Chess960 game from position N (0-959), else at random\n"
                         "  undo            - Undo last half-move\n"));
    EXPECT_TRUE(
        text.ends_with("  help            - Show this help\n  quit            - Terminate program\n"
                       "  threads [N]     - Set or show computer search threads (1-256)\n"
                       "  level [ELO|off] - Set or show computer strength in Elo (800-2000, or off)\n"
                       "  lines [N]       - Set or show lines the computer prints after a search (1-10)\n"));
}

// threads, level and lines set the computer's engine from its next search, or show the setting;
// a bad argument is refused with a message and changes nothing. Run in order: each case starts
// from the settings the one before left.
TEST(GameEngineSettingsTest, CommandsSetTheComputersEngine) {
    std::ostringstream out;
    ScriptedPlayer human{true};
    ComputerPlayer computer(out, false);
    Game game(&human, &computer, out);
    // The last three fields are the whole settings expected after the command, not just the one it
    // touches, so a change that spills over into another setting is caught.
    struct Case {
        const char* command;
        bool accepted;
        std::string printed;
        int threads;
        int lines;
        int level;  // 0: full strength
    };
    // Refusals share this opening, followed by the quoted argument and the allowed range.
    const std::string nfe = "Number format exception: For input string: ";
    const Case cases[] = {
        {"threads", true, "Threads: 1\n", 1, 1, 0},
        {"threads 4", true, "Threads: 4\n", 4, 1, 0},
        {"threads 256", true, "Threads: 256\n", 256, 1, 0},
        {"threads 257", false, nfe + "\"257\" (a number from 1 to 256)\n", 256, 1, 0},
        {"threads 0", false, nfe + "\"0\" (a number from 1 to 256)\n", 256, 1, 0},
        {"threads two", false, nfe + "\"two\" (a number from 1 to 256)\n", 256, 1, 0},
        {"threads 1", true, "Threads: 1\n", 1, 1, 0},
        {"level", true, "Level: full strength\n", 1, 1, 0},
        {"level 1600", true, "Level: 1600\n", 1, 1, 1600},
        {"level", true, "Level: 1600\n", 1, 1, 1600},
        {"level 799", false, nfe + "\"799\" (a number from 800 to 2000, or off)\n", 1, 1, 1600},
        {"level 2001", false, nfe + "\"2001\" (a number from 800 to 2000, or off)\n", 1, 1, 1600},
        {"level Off", false, nfe + "\"Off\" (a number from 800 to 2000, or off)\n", 1, 1, 1600},
        {"level 800", true, "Level: 800\n", 1, 1, 800},
        {"level off", true, "Level: full strength\n", 1, 1, 0},
        {"lines 10", true, "Lines: 10\n", 1, 10, 0},
        {"lines 11", false, nfe + "\"11\" (a number from 1 to 10)\n", 1, 10, 0},
        {"lines -1", false, nfe + "\"-1\" (a number from 1 to 10)\n", 1, 10, 0},
        {"lines", true, "Lines: 10\n", 1, 10, 0},
        {"levels", false, "", 1, 10, 0},  // no command, and no move
    };
    for (const Case& c : cases) {
        out.str("");
        EXPECT_EQ(game.processString(c.command), c.accepted) << c.command;
        EXPECT_EQ(out.str(), c.printed) << c.command;
        // Read again after each command, since a refused one must leave the earlier values in
        // place: "threads 257" still shows 256.
        const Engine::Settings& s = computer.engineSettings();
        EXPECT_EQ(s.threads, c.threads) << c.command;
        EXPECT_EQ(s.multiPv, c.lines) << c.command;
        const std::optional<StrengthLevel> level = s.level();
        // No level is mapped to 0, which cannot clash with a real one because the lowest accepted
        // is 800.
        EXPECT_EQ(level ? level->elo() : 0, c.level) << c.command;
    }

    // The settings belong to the computer whichever side it plays.
    ASSERT_TRUE(game.processString("swap"));
    ASSERT_TRUE(game.processString("threads 3"));
    EXPECT_EQ(computer.engineSettings().threads, 3);

    ScriptedPlayer other{true};
    Game humansOnly(&human, &other, out);
    out.str("");
    EXPECT_FALSE(humansOnly.processString("level 1200"));
    EXPECT_EQ(out.str(), "No computer player available\n");
}

TEST_F(GameTest, TestSuiteNeedsAComputerPlayer) {
    ScriptedPlayer other{true};
    Game humansOnly(&human, &other, out);
    out.str("");
    // The path names a file in the source tree, so the refusal comes from the lack of a computer
    // player and not from a bad file name.
    const std::string file = std::string(ZELPHYR_SOURCE_DIR) + "/CMakeLists.txt";
    EXPECT_FALSE(humansOnly.handleTestSuite(file + " 10"));
    EXPECT_EQ(out.str(), "No computer player available");
}

TEST_F(GameTest, PlayShowsEveryMoveAndAsksTheSideToMove) {
    // The human moves as White, then gives an empty answer, a list command and the end. None of
    // the last three makes a move, so White stays to move for all of them.
    human.script = {"e4", "", "list", "quit"};
    computer.script = {"draw offer e5"};
    game.play();
    const std::string text = out.str();
    EXPECT_NE(text.find("Last move: 1. e4\nEval: "), std::string::npos);
    EXPECT_NE(text.find("Last move: 1... e5 (offer draw)\nEval: "), std::string::npos);
    // An empty answer is no move.
    EXPECT_NE(text.find("Invalid move: \n"), std::string::npos);
    EXPECT_NE(text.find("  1.  e4         e5 (d)    \n"), std::string::npos);
    // The computer is asked once, after e4, which carried no offer; its own offer then reaches the
    // human's next questions.
    ASSERT_EQ(computer.offers.size(), 1u);
    EXPECT_FALSE(computer.offers[0]);
    EXPECT_TRUE(human.offers.back());  // the human sees the computer's offer
    EXPECT_EQ(human.askedWhite, (std::vector<bool>{true, true, true, true}));
}

TEST_F(GameTest, ARefusedComputerAnswerHandsTheMoveToTheHuman) {
    human.script = {"e4", "quit"};
    // The script holds one answer, and the computer is not asked again: after the refusal the
    // human is given its side.
    computer.script = {"Ke2"};  // illegal for Black
    game.play();
    EXPECT_NE(out.str().find("Invalid move: Ke2\n"), std::string::npos);
    EXPECT_EQ(human.askedWhite.back(), false);  // the human now plays Black
}

TEST_F(GameTest, AfterTheEndTheHumanIsAsked) {
    // Rd8 mates on the back rank, leaving Black to move. The next questions still go to the human,
    // so the computer, who would have that turn, is never asked.
    human.script = {"setpos 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "Rd8", "Kh7", "quit"};
    game.play();
    const std::string text = out.str();
    EXPECT_NE(text.find("Game over, white mates!\n"), std::string::npos);
    EXPECT_NE(text.find("Invalid move: Kh7\n"), std::string::npos);
    EXPECT_TRUE(computer.askedWhite.empty());
}

TEST_F(GameTest, PlaySaysWhyItEnded) {
    human.script = {"e4", "uci", "d4"};
    computer.script = {"e5"};
    EXPECT_EQ(game.play(), Game::PlayResult::UCI);
    EXPECT_EQ(human.script.size(), 1u);  // nothing is asked after the hand-over
    // The hand-over also detaches both players, so the game must not ask them for anything
    // afterwards.
    EXPECT_EQ(game.whitePlayer, nullptr);
    EXPECT_EQ(game.blackPlayer, nullptr);

    ScriptedPlayer white{true}, black{false};
    Game other(&white, &black, out);
    white.script = {"quit"};
    EXPECT_EQ(other.play(), Game::PlayResult::QUIT);
}

// new960 N starts the game from Chess960 start position N, getpos writes it as Shredder-FEN, and
// setpos takes a 960 position in either castling form.
TEST_F(GameTest, Chess960GamesByNumberAndByFen) {
    for (int n = 0; n < 960; n++) {
        out.str("");
        ASSERT_TRUE(game.processString("new960 " + std::to_string(n)));
        ASSERT_EQ(out.str(), "Chess960 start position " + std::to_string(n) + "\n");
        out.str("");
        ASSERT_TRUE(game.processString("getpos"));
        // Each number starts a fresh game on the same object, so rights or moves left from the
        // previous start would show up in this comparison.
        ASSERT_EQ(out.str(), TextIO::chess960StartFEN(n) + "\n");
    }

    // Start 2 (bqnnrbkr): White's king castles short without moving, Black's castles long.
    play({"new960 2", "g3", "g6", "Bg2", "Bg7", "O-O", "Nb6", "Nd3", "Ne6", "Ne3", "O-O-O"});
    EXPECT_EQ(game.getMoveListString(),
              "  1.  g3         g6        \n  2.  Bg2        Bg7       \n  3.  O-O        Nb6       \n"
              "  4.  Nd3        Ne6       \n  5.  Ne3        O-O-O     \n");
    out.str("");
    ASSERT_TRUE(game.processString("getpos"));
    // The clock reads 8 because eight half-moves, both castlings among them, follow the last pawn
    // move, g6.
    EXPECT_EQ(out.str(), "bqkr3r/ppppppbp/1n2n1p1/8/8/3NN1P1/PPPPPPBP/BQ2RRK1 w - - 8 6\n");

    // The king's destination g1 is its rook's square.
    const char* xfen = "1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w KQkq - 0 1";
    // Shredder-FEN names the rooks' files, G and B here, where the other form writes K and Q. Both
    // must give the same position, written back with file letters.
    const char* shredder = "1r2k1r1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1";
    for (const char* f : {xfen, shredder}) {
        setpos(f);
        EXPECT_EQ(fen(), shredder) << f;
        play({"O-O"});
        // King and rook end on g1 and f1. Placing the king before lifting the rook from g1 would
        // lose a piece. White's rights are gone and Black's remain.
        EXPECT_EQ(fen(), "1r2k1r1/6p1/8/8/8/8/6P1/1R3RK1 b gb - 1 1") << f;
    }
}

TEST_F(GameTest, Chess960GameAtRandomAndBadNumbers) {
    out.str("");
    ASSERT_TRUE(game.processString("new960"));
    const std::string said = out.str();
    ASSERT_TRUE(said.starts_with("Chess960 start position ")) << said;
    // The announcement's fixed part is 24 characters long, so the number starts at index 24, and
    // stoi stops at the line end.
    const int n = std::stoi(said.substr(24));
    EXPECT_EQ(fen(), TextIO::chess960StartFEN(n));

    // A move is made first so that a refused number can be told from one that quietly starts a new
    // game.
    play({"e4"});
    const std::string before = fen();
    for (const char* arg : {"960", "-1", "x", "12 "}) {
        out.str("");
        // Unlike a bad threads or level argument, a bad number here still counts as a handled
        // command. The last case shows that a trailing space is enough to refuse a number that is
        // otherwise in range.
        EXPECT_TRUE(game.processString(std::string("new960 ") + arg));
        EXPECT_EQ(out.str(), std::string("Invalid Chess960 start position: ") + arg + " (a number from 0 to 959)\n");
        EXPECT_EQ(fen(), before);
    }
}
