// Move text is parsed in positions reached by random legal play. A parsed move
// must be legal, the position must come back untouched, and the move's own
// texts must name it again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzCheck.h"

using namespace chess;

namespace {

// Starting points rich in castling, en passant, promotions and ambiguity.
const char* const startFens[] = {
    TextIO::startPosFEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQ d6 0 1",
    "1k6/8/8/8/4Q2Q/8/K7/7Q w - - 0 1",
    "2r1k2r/1P6/8/8/8/8/6p1/R3K2R b KQk - 0 1",
    "5k2/8/8/8/8/5N2/8/1N4K1 w - - 0 1",
    "5k2/8/8/R7/8/8/8/R5K1 w - - 0 1",
    // Chess960: castling onto the rook's square, and with a king that barely moves.
    "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
    "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1",
};
constexpr std::size_t nStartFens = sizeof(startFens) / sizeof(startFens[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 200)
        return -1;
    Position pos = TextIO::readFEN(startFens[data[0] % nStartFens]);
    const std::size_t plies = data[1] % 64;
    std::size_t i = 2;

    // Step 1. Random legal play, each byte choosing one move.
    for (std::size_t ply = 0; ply < plies && i < size; ply++, i++) {
        const MoveList moves = fuzz::legalMoves(pos);
        if (moves.empty())
            break;
        UndoInfo ui;
        pos.makeMove(moves[data[i] % moves.size()], ui);
        fuzz::checkConsistent(pos, "random play");
    }

    // Step 2. The rest of the input is the move text.
    const std::string text(reinterpret_cast<const char*>(data + i), size - i);
    const Position before = pos;
    const std::optional<Move> move = TextIO::stringToMove(pos, text);
    fuzz::check(pos == before, "stringToMove restores", fuzz::describe(before) + " " + text);
    if (!move)
        return 0;

    // Step 3. The move must be legal and its texts must name it again.
    bool legal = false;
    for (const Move& m : fuzz::legalMoves(pos))
        legal = legal || m.equals(*move);
    fuzz::check(legal, "parsed move is legal", fuzz::describe(before) + " " + text);
    for (bool longForm : {false, true}) {
        const std::string again = TextIO::moveToString(pos, *move, longForm);
        const std::optional<Move> back = TextIO::stringToMove(pos, again);
        fuzz::check(back.has_value() && back->equals(*move), "move text round trip",
                    fuzz::describe(before) + " " + text + " -> " + again);
    }
    fuzz::check(pos == before, "position restored", fuzz::describe(before));
    return 0;
}
