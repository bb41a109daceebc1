/*
 * Feeds a HumanPlayer from a scripted string stream and checks what each getCommand call returns.
 * The calls share one player and one stream, so each expectation depends on what the earlier calls
 * consumed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chess/board/TextIO.h"
#include "chess/textmode/HumanPlayer.h"

using namespace chess;

TEST(HumanPlayerTest, RepeatsTheLastCommandAndQuitsAtTheEnd) {
    // The first empty line has nothing to repeat and yields "", the second repeats e4, and the
    // 5000 characters come back cut to MAX_LINE.
    std::istringstream in("\ne4\n\nNf3\r\n" + std::string(5000, 'x') + "\nlast");
    std::ostringstream out;
    HumanPlayer hp(in, out);
    Position start = TextIO::readFEN(TextIO::startPosFEN);
    const std::vector<Position> none;
    EXPECT_EQ(hp.getCommand(start, false, none), "");
    EXPECT_EQ(out.str(), "Enter move (white):");
    EXPECT_EQ(hp.getCommand(start, false, none), "e4");
    EXPECT_EQ(hp.getCommand(start, false, none), "e4");
    EXPECT_EQ(hp.getCommand(start, false, none), "Nf3");
    EXPECT_EQ(hp.getCommand(start, false, none), std::string(HumanPlayer::MAX_LINE, 'x'));
    EXPECT_EQ(hp.getCommand(start, false, none), "last");
    EXPECT_EQ(hp.getCommand(start, false, none), "quit");
    EXPECT_EQ(hp.getCommand(start, false, none), "quit");
}
