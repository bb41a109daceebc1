// How a game's end is written to PGN and read back from it.
#include <gtest/gtest.h>

#include <string>

#include "chess/board/TextIO.h"
#include "gui/Pgn.h"
#include "gui/PgnEnding.h"

using namespace gui;
using GameState = chess::GameRecord::GameState;

namespace {

PgnGame read(const std::string& text) {
    std::string error;
    const std::optional<PgnGame> g = readPgn(text, error);
    EXPECT_TRUE(g) << error << "\n" << text;
    return g.value_or(PgnGame{});
}

/** The state of the game's moves played from the start, with the end its PGN gives it. */
GameState restored(const std::string& text) {
    const PgnGame g = read(text);
    chess::GameRecord r;
    for (const std::string& move : g.moves) {
        const std::optional<chess::Move> m = chess::TextIO::stringToMove(r.pos, move);
        EXPECT_TRUE(m && r.playMove(*m)) << move;
    }
    restoreEnding(r, g);
    return r.getGameState();
}

}  // namespace

// Each end as it is written, and read back from what was written.
TEST(PgnEndingTest, EveryEndIsWrittenAndReadBack) {
    struct Case {
        GameState state;
        const char* termination;
        const char* comment;
    };
    const Case cases[] = {
        {GameState::TIME_WHITE, "time forfeit", "White loses on time"},
        {GameState::TIME_BLACK, "time forfeit", "Black loses on time"},
        {GameState::DRAW_TIME, "time forfeit", "Draw: time out, but no mating material"},
        {GameState::RESIGN_WHITE, "normal", "White resigns"},
        {GameState::RESIGN_BLACK, "normal", "Black resigns"},
        {GameState::DRAW_AGREE, "normal", "Draw by agreement"},
        {GameState::DRAW_REP, "normal", "Draw claimed by threefold repetition"},
        {GameState::DRAW_50, "normal", "Draw claimed by the fifty-move rule"},
        {GameState::WHITE_MATE, "normal", ""},
        {GameState::DRAW_NO_MATE, "normal", ""},
        {GameState::ALIVE, "unterminated", ""},
    };
    const chess::Position start = chess::TextIO::readFEN(chess::TextIO::startPosFEN);
    for (const Case& c : cases) {
        const PgnEnding e = pgnEnding(c.state);
        EXPECT_EQ(e.termination, c.termination) << c.comment;
        EXPECT_EQ(e.comment, c.comment);
        std::string result = chess::GameRecord::resultToken(c.state);
        result = result.empty() ? "*" : result;
        const PgnGame back = read(
            writePgn({{"Result", result}, {"Termination", e.termination}}, start, {"e4", "e5"}, result, e.comment));
        EXPECT_EQ(back.moves.size(), 2u);
        EXPECT_EQ(back.endComment, c.comment);
        if (*c.comment != '\0')
            EXPECT_EQ(statedEnding(back), c.state) << c.comment;
        else
            EXPECT_FALSE(statedEnding(back)) << c.termination;
    }
}

TEST(PgnEndingTest, AGameGetsTheEndItsPgnGivesWhereTheBoardShowsNone) {
    struct Case {
        const char* pgn;
        GameState state;
    };
    const Case cases[] = {
        // Written by this version.
        {"[Termination \"time forfeit\"]\n1. e4 e5 {White loses on time} 0-1", GameState::TIME_WHITE},
        {"1. e4 e5 {Draw claimed by threefold repetition} 1/2-1/2", GameState::DRAW_REP},
        // As games were kept before their ends were written: the result alone.
        {"[Result \"0-1\"]\n1. e4 e5 0-1", GameState::RESIGN_WHITE},
        {"1. e4 e5 1-0", GameState::RESIGN_BLACK},
        {"1. e4 e5 1/2-1/2", GameState::DRAW_AGREE},
        {"1. e4 e5 *", GameState::ALIVE},
        // Other programs: the tag alone, capitalised.
        {"[Termination \"Time forfeit\"]\n1. e4 e5 1-0", GameState::TIME_BLACK},
        {"[Termination \"time forfeit\"]\n1. e4 e5 1/2-1/2", GameState::DRAW_TIME},
        {"[Termination \"Normal\"]\n1. e4 e5 {Good game} 1-0", GameState::RESIGN_BLACK},
        // Words that are not the result, or a comment before the last move, say nothing.
        {"1. e4 e5 {White resigns} 1-0", GameState::RESIGN_BLACK},
        {"1. e4 {Black resigns} e5 1-0", GameState::RESIGN_BLACK},
        {"1. e4 e5 {  draw claimed BY threefold repetition\n} 1/2-1/2", GameState::DRAW_REP},
        // The board outranks every word.
        {"[Termination \"time forfeit\"]\n1. f3 e5 2. g4 Qh4# {White loses on time} 0-1", GameState::BLACK_MATE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restored(c.pgn), c.state) << c.pgn;
}
