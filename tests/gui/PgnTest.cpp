/*
 * Checks PGN handling on short hand-written texts: reading one game, refusing broken structure,
 * turning moves into SAN, writing a game back and splitting a text into games. Reading ends in
 * tags, plain move texts and a result, with an error string filled on refusal. Writing takes tags,
 * a start position and move texts. Both treat moves as text and do not play them on a board, so
 * some lists here are not legal games.
 */
#include <gtest/gtest.h>

#include <string>

#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "gui/Pgn.h"

using namespace chess;
using namespace gui;

TEST(PgnTest, ReadsTagsAndTheMainLine) {
    // Castling comes while a bishop still stands on f1, which passes because moves are not played.
    // Comments, the % line, numeric marks, nested variations and !? signs vanish, 0-0 becomes O-O,
    // and reading stops at the first game's result.
    const std::string text =
        "[Event \"A \\\"quoted\\\" name\"]\n[White \"Someone\"]\n"
        "% an escaped line\n"
        "1. e4 {a comment} e5 2.Nf3 $1 (2. f4 exf4 (2... d5)) Nc6!? ; to the line end\n"
        "3... Nf6?? 4. 0-0 1-0\n"
        "[Event \"the next game\"]\n1. d4 *\n";
    std::string error;
    const auto game = readPgn(text, error);
    ASSERT_TRUE(game) << error;
    EXPECT_EQ(tagValue(game->tags, "Event"), "A \"quoted\" name");
    EXPECT_EQ(tagValue(game->tags, "White"), "Someone");
    EXPECT_FALSE(tagValue(game->tags, "Black"));
    EXPECT_EQ(game->moves, (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Nf6", "O-O"}));
    EXPECT_EQ(game->result, "1-0");
}

TEST(PgnTest, RefusesABrokenStructure) {
    const char* cases[] = {"1. e4 {never closed", "1. e4 (1. d4", "1. e4 )", "[Event \"open", "[Event x]", "[\"x\"]"};
    for (const char* c : cases) {
        std::string error;
        EXPECT_FALSE(readPgn(c, error)) << c;
        EXPECT_FALSE(error.empty()) << c;
    }
    // Empty text is not an error: it reads as a game without moves whose result is the unfinished
    // mark.
    std::string error;
    const auto empty = readPgn("", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->moves.empty());
    EXPECT_EQ(empty->result, "*");
}

TEST(PgnTest, MoveTextsForThePage) {
    Position pos = TextIO::readFEN("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    const std::optional<Move> capture = TextIO::stringToMove(pos, "axb8N");
    const std::optional<Move> push = TextIO::stringToMove(pos, "a8Q");
    ASSERT_TRUE(capture && push);
    EXPECT_EQ(pgnSan(pos, *capture), "axb8=N");
    EXPECT_EQ(pgnSan(pos, *push), "a8=Q");
    // Without the knight on b8 the new queen looks along the rank to the king on e8, hence the
    // plus sign that the blocked push above lacks.
    Position open = TextIO::readFEN("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pgnSan(open, *TextIO::stringToMove(open, "a8Q")), "a8=Q+");
    EXPECT_EQ(chess::UciMove::toString(*capture), "a7b8n");
    Position start = TextIO::readFEN(TextIO::startPosFEN);
    const std::optional<Move> nf3 = TextIO::stringToMove(start, "Nf3");
    EXPECT_EQ(pgnSan(start, *nf3), "Nf3");
    EXPECT_EQ(chess::UciMove::toString(*nf3), "g1f3");
}

TEST(PgnTest, WritesNumberedMovesInShortLines) {
    // Numbering starts from the FEN's move 17 with Black to move, so the first move gets three
    // dots and White's reply opens 18.
    const Position black = TextIO::readFEN("4k3/8/8/8/8/8/8/4K2R b K - 3 17");
    EXPECT_EQ(writePgn({{"Event", "a\"b"}}, black, {"Kd7", "Rh7+", "Kc6"}, "*"),
              "[Event \"a\\\"b\"]\n\n17... Kd7 18. Rh7+ Kc6 *\n");

    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    std::vector<std::string> moves;
    for (int i = 0; i < 40; i++)
        moves.push_back(i % 2 == 0 ? "Nf3" : "Nf6");
    const std::string pgn = writePgn({}, start, moves, "1/2-1/2");
    // Without tags the text starts with the separating newline, so the first move line begins at
    // index 1.
    std::size_t lineStart = 1;  // after the empty line
    for (std::size_t nl = pgn.find('\n', lineStart); nl != std::string::npos; nl = pgn.find('\n', lineStart)) {
        EXPECT_LE(nl - lineStart, 80u);
        lineStart = nl + 1;
    }
    EXPECT_NE(pgn.find(" 20. Nf3 Nf6"), std::string::npos) << pgn;
    EXPECT_TRUE(pgn.ends_with(" Nf6\n1/2-1/2\n")) << pgn;
    EXPECT_EQ(pgn.find(" \n"), std::string::npos);
}

TEST(PgnTest, SplitsAFileIntoItsGames) {
    // Each part must come back whole, trailing blank lines included, while blank lines before the
    // first game belong to none. The second game has no blank line after its tags, and the third
    // has no moves.
    const std::string a = "[Event \"a\"]\n[White \"x\"]\n\n1. e4 e5 1-0\n\n";
    const std::string b = "[Event \"b\"]\n1. d4\n2. c4 *\n";
    const std::string c = "[Event \"c\"]\n\n*\n";
    EXPECT_EQ(splitPgnGames("\n" + a + b + c), (std::vector<std::string_view>{a, b, c}));
    EXPECT_TRUE(splitPgnGames("").empty());
    EXPECT_TRUE(splitPgnGames("\n \n").empty());
}
