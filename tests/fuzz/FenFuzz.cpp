// Any text is fed to the FEN reader. An accepted FEN must describe a sane
// position: exact key, real kings, a stable write/read cycle, and moves that
// make, unmake and print consistently.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chess/board/NumberFormatError.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace chess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256)
        return -1;
    const std::string fen(reinterpret_cast<const char*>(data), size);
    Position pos;
    try {
        pos = TextIO::readFEN(fen);
    } catch (const ChessParseError&) {
        return 0;
    } catch (const NumberFormatError&) {
        return 0;
    }
    fuzz::checkConsistent(pos, "readFEN");

    const std::string written = TextIO::toFEN(pos);
    Position again;
    try {
        again = TextIO::readFEN(written);
    } catch (const std::exception& e) {
        fuzz::fail("toFEN output rejected", written + " : " + e.what());
    }
    fuzz::check(again == pos, "FEN write/read cycle", fen + " -> " + written);
    fuzz::check(TextIO::toFEN(again) == written, "toFEN stable", written);
    (void)TextIO::asciiBoard(pos);

    fuzz::checkMovesRoundTrip(pos);
    return 0;
}
