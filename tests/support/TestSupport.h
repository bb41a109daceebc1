#pragma once

// Helpers the test programs share: the public suites in tests/data, moves from square names
// and back, move lists, seeded random walks and the lines of a captured output.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/MoveGen.h"
#include "chess/board/Piece.h"
#include "chess/board/Position.h"
#include "chess/board/UndoInfo.h"

namespace support {

/** The public suites in tests/data, as the reference tests walk them. */
inline const std::vector<std::string> allSuites = {"perftsuite.epd", "wac.epd", "bratko-kopec.epd"};

/** The path of a file in tests/data. */
std::string dataFile(const std::string& name);
/** The lines of a file in tests/data that hold a position; the running test fails when it cannot be read. */
std::vector<std::string> suiteLines(const std::string& name);
/** The position part of a FEN or EPD line: its first four fields. */
std::string positionOf(const std::string& line);
/** The positions of the named suites, in file order. */
std::vector<chess::Position> suitePositions(const std::vector<std::string>& names = allSuites);

/** One line of an EPD perft suite: the position and its leaf counts by depth. */
struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, std::uint64_t>> counts;
};
std::vector<PerftLine> perftLines(const std::string& name);
/**
 * The leaves of the legal move tree, by full make and unmake at every node; with checkKeys
 * every node's key is compared with a fresh computation on the way.
 */
std::uint64_t perft(chess::Position& pos, chess::MoveGen& gen, int depth, bool checkKeys);

/** A move between two named squares, such as mv("e2", "e4"). */
chess::Move mv(const char* from, const char* to, int promoteTo = chess::Piece::EMPTY, int score = 0);
/** A move as its squares and promotion piece, such as "e7e8Q". */
std::string coord(const chess::Move& m);

/** The legal moves of a position, or of a FEN's, in generation order. */
chess::MoveList legalMoves(chess::Position pos);
chess::MoveList legalMoves(const std::string& fen);
/** The pseudo-legal moves of pos, copied out of the generator's pool, which gets its list back. */
chess::MoveList pseudoLegalMoves(chess::MoveGen& gen, const chess::Position& pos);

/** The lines of a text, without their line ends. */
std::vector<std::string> lines(const std::string& text);

/**
 * A seeded board no game reaches: random pieces at a random density, any number of kings, and
 * half the time kings and rooks at home with random castling rights; random side to move and
 * en passant square, the latter mostly with a pawn that could just have stepped past it.
 */
chess::Position oddBoard(std::mt19937& rng);

/**
 * A seeded random walk of up to plies pseudo-legal moves from pos that never captures a king.
 * Before each move, visit(pos) gives the moves to choose from (any list of moves); the walk
 * stops early when none is left. Returns the position reached.
 */
template <typename Visit>
chess::Position randomWalk(chess::Position pos, int plies, std::mt19937& rng, Visit visit) {
    for (int ply = 0; ply < plies; ply++) {
        const auto offered = visit(pos);
        std::vector<chess::Move> moves(offered.begin(), offered.end());
        const int oppKing = pos.whiteMove ? chess::Piece::BKING : chess::Piece::WKING;
        std::erase_if(moves, [&](const chess::Move& m) { return pos.getPiece(m.to) == oppKing; });
        if (moves.empty())
            break;
        chess::UndoInfo ui;
        pos.makeMove(moves[rng() % moves.size()], ui);
    }
    return pos;
}

}  // namespace support
