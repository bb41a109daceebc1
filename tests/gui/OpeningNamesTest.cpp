/*
 * Checks how OpeningNames gives names to chess positions and games, with the built-in list and
 * with small lists written here. playLine turns a line of SAN text into moves, and after() replays
 * them to reach a position. The tests then compare lookup, which judges one position, with
 * nameGame, which goes through the positions of a whole game.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"
#include "gui/OpeningNames.h"

using namespace chess;
using namespace gui;

namespace gui {
// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// Opening. Failed comparisons then print code and name instead of raw bytes.
void PrintTo(const Opening& o, std::ostream* out) {
    *out << o.eco << " " << o.name;
}
}  // namespace gui

namespace {

const Opening ruyLopez{"C60", "Ruy Lopez (Spanish opening)"};

/** The moves of a SAN line played from start; fails the test on a move that does not play. */
std::vector<Move> playLine(const Position& start, const std::string& line) {
    Position pos(start);
    std::vector<Move> moves;
    std::istringstream in(line);
    for (std::string san; in >> san;) {
        const std::optional<Move> m = TextIO::stringToMove(pos, san);
        // EXPECT, because the function returns a value; the break then hands back the moves that
        // did play.
        EXPECT_TRUE(m) << san << " in " << line;
        if (!m)
            break;
        moves.push_back(*m);
        UndoInfo ui;
        // SAN has a meaning only in the current position, so each move is made before the next one
        // is read.
        pos.makeMove(*m, ui);
    }
    return moves;
}

Position after(const Position& start, const std::vector<Move>& moves) {
    Position pos(start);
    for (const Move& m : moves) {
        UndoInfo ui;
        pos.makeMove(m, ui);
    }
    return pos;
}

}  // namespace

TEST(OpeningNamesTest, TheBuiltInListPlaysWhole) {
    const OpeningNames& names = OpeningNames::builtIn();
    // An entry of the shipped list that cannot be used would show up here.
    EXPECT_EQ(names.skippedEntries(), 0);
    EXPECT_GT(names.size(), 2000u);
}

TEST(OpeningNamesTest, NamesGamesByTheirPositions) {
    struct Case {
        const char* line;
        std::optional<Opening> here;  // the name of the position reached
        std::optional<Opening> game;  // the name of the game up to there
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"e4 e5 Nf3 Nc6 Bb5", ruyLopez, ruyLopez},
        // Other move orders to the same positions.
        {"Nf3 Nc6 e4 e5 Bb5", ruyLopez, ruyLopez},
        {"c4 e6 Nc3 Nf6 d4 Bb4", Opening{"E20", "Nimzo-Indian defence"}, Opening{"E20", "Nimzo-Indian defence"}},
        // Off the list the game keeps the last name it had, until a later position has one.
        {"e4 e5 Nf3 Nc6 Bb5 a6", std::nullopt, ruyLopez},
        {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4", Opening{"C70", "Ruy Lopez"}, Opening{"C70", "Ruy Lopez"}},
        {"e4 e5 Nf3 Nc6 Bb5 h5 c3 h4", std::nullopt, ruyLopez},
    };
    const OpeningNames& names = OpeningNames::builtIn();
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    for (const Case& c : cases) {
        const std::vector<Move> moves = playLine(start, c.line);
        // The two answers differ off the list: after "e4 e5 Nf3 Nc6 Bb5 a6" lookup finds nothing,
        // while nameGame still gives C60 from the move before.
        EXPECT_EQ(names.lookup(after(start, moves)), c.here) << c.line;
        EXPECT_EQ(names.nameGame(start, moves), c.game) << c.line;
    }
}

TEST(OpeningNamesTest, ThePositionCountsWithoutItsClocks) {
    const OpeningNames& names = OpeningNames::builtIn();
    // The same position as after Bb5, but with clocks 17 and 40 in place of 3 and 3.
    EXPECT_EQ(names.lookup(TextIO::readFEN("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 17 40")),
              ruyLopez);
    // The side to move does count, and so does the placement: the first has White to move, the
    // second has White already castled.
    EXPECT_FALSE(names.lookup(TextIO::readFEN("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4")));
    EXPECT_FALSE(names.lookup(TextIO::readFEN("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 0 3")));

    // A game set up in a named position has that name from its first position on.
    const Position setUp = TextIO::readFEN("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3");
    // Neither h5 nor c3 leads to a named position, so the name can come only from the position set
    // up.
    EXPECT_EQ(names.nameGame(setUp, playLine(setUp, "h5 c3")), ruyLopez);
}

TEST(OpeningNamesTest, ReadsAListAndSkipsWhatDoesNotPlay) {
    const OpeningNames names(
        "{ a preface [in brackets] }\n\n"
        "[ECO \"B00\"]\n[Opening \"King's pawn\"]\n\n1. e4 *\n\n"
        "[ECO \"B01\"]\n[Opening \"Scandinavian\"]\n[Variation \"main line\"]\n\n1. e4 d5 2. exd5 Qxd5 *\n\n"
        "[ECO \"X99\"]\n[Opening \"A second name for the same position\"]\n\n1. e4 *\n\n"
        "[ECO \"A00\"]\n[Opening \"An illegal line\"]\n\n1. e4 e5 2. Ke3 *\n\n"
        "[Opening \"No code\"]\n\n1. d4 *\n\n"
        "[ECO \"A40\"]\n[Opening \"Broken tag\n\n1. d4 *\n");
    // Six entries go in. Two positions get a name and three entries count as skipped, so one entry
    // is in neither number.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.skippedEntries(), 3);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    // Two entries end after 1. e4, and the first one read keeps the position.
    EXPECT_EQ(names.nameGame(start, playLine(start, "e4")), (Opening{"B00", "King's pawn"}));
    // Opening and Variation are joined with a colon and a space.
    EXPECT_EQ(names.nameGame(start, playLine(start, "e4 d5 exd5 Qxd5")), (Opening{"B01", "Scandinavian: main line"}));
    // Both entries for 1. d4 are unusable, one without a code and one with a broken tag, so the
    // move has no name.
    EXPECT_FALSE(names.nameGame(start, playLine(start, "d4")));

    EXPECT_EQ(OpeningNames("").size(), 0u);
    // Text that is no list at all gives an empty list, not an exception.
    EXPECT_EQ(OpeningNames("[[[ \"\n1. 2. ( *").size(), 0u);
}
