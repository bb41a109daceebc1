/*
 * Supplies the engine's tests with positions, move lists and a reference count of the legal move
 * tree. Suite data flows from a file name to its lines, then to a position field or a perft entry,
 * and from there to boards. The helpers keep no state of their own: generators and random sources
 * come from the caller, so a seed gives the same board only while the number and order of the
 * draws stay the same.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "chess/board/TextIO.h"

namespace support {

using namespace chess;

std::string dataFile(const std::string& name) {
    return std::string(ZELPHYR_TEST_DATA) + "/" + name;
}

std::vector<std::string> suiteLines(const std::string& name) {
    std::vector<std::string> out;
    std::ifstream in(dataFile(name));
    // This records a failure but does not stop, so an unreadable file gives an empty list and
    // loops over it do nothing.
    EXPECT_TRUE(in) << dataFile(name) << " cannot be read";
    // The slash between ranks marks a position, so blank lines and plain headings drop out.
    for (std::string line; std::getline(in, line);)
        if (line.find('/') != std::string::npos)
            out.push_back(line);
    return out;
}

std::string positionOf(const std::string& line) {
    // Without a semicolon, find gives npos and substr keeps the whole line. Stopping at four
    // fields drops the EPD operations and any move counters.
    std::istringstream in(line.substr(0, line.find(';')));
    std::string field, fen;
    for (int i = 0; i < 4 && in >> field; i++)
        fen += (i > 0 ? " " : "") + field;
    return fen;
}

std::vector<Position> suitePositions(const std::vector<std::string>& names) {
    std::vector<Position> out;
    for (const std::string& name : names)
        for (const std::string& line : suiteLines(name))
            out.push_back(TextIO::readFEN(positionOf(line)));
    return out;
}

std::vector<PerftLine> perftLines(const std::string& name) {
    std::vector<PerftLine> out;
    for (const std::string& line : suiteLines(name)) {
        std::stringstream ss(line);
        PerftLine entry;
        std::getline(ss, entry.fen, ';');
        while (!entry.fen.empty() && entry.fen.back() == ' ')
            entry.fen.pop_back();
        for (std::string field; std::getline(ss, field, ';');) {
            int depth = 0;
            unsigned long long count = 0;
            // A field such as "D3 8902 " gives the pair 3 and 8902; a field of another form is
            // skipped.
            if (std::sscanf(field.c_str(), " D%d %llu", &depth, &count) == 2)
                entry.counts.emplace_back(depth, count);
        }
        out.push_back(entry);
    }
    return out;
}

// Depth 0 counts like depth 1, because the test for a leaf comes after a move is made.
std::uint64_t perft(Position& pos, MoveGen& gen, int depth, bool checkKeys) {
    MoveList& moves = gen.pseudoLegalMoves(pos);
    std::uint64_t n = 0;
    // Each recursion level needs its own undo record, since deeper moves run before this level's
    // move is taken back.
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        if (checkKeys && pos.zobristHash() != pos.computeZobristHash())
            ADD_FAILURE() << "key drift after " << TextIO::toFEN(pos);
        // Moves are pseudo-legal, so one that leaves the mover's king capturable is neither
        // counted nor followed, but it is still unmade below.
        if (!MoveGen::canTakeKing(pos))
            n += depth <= 1 ? 1 : perft(pos, gen, depth - 1, checkKeys);
        pos.unMakeMove(m, ui);
    }
    gen.returnMoveList(moves);
    return n;
}

Move mv(const char* from, const char* to, int promoteTo, int score) {
    return Move(TextIO::getSquare(from), TextIO::getSquare(to), promoteTo, score);
}

std::string coord(const Move& m) {
    return TextIO::squareToString(m.from) + TextIO::squareToString(m.to) + TextIO::pieceToChar(m.promoteTo);
}

MoveList legalMoves(Position pos) {
    return MoveGen().legalMoves(pos);
}

MoveList legalMoves(const std::string& fen) {
    return legalMoves(TextIO::readFEN(fen));
}

MoveList pseudoLegalMoves(MoveGen& gen, const Position& pos) {
    MoveList& pooled = gen.pseudoLegalMoves(pos);
    MoveList copy = pooled;
    gen.returnMoveList(pooled);
    return copy;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

Position oddBoard(std::mt19937& rng) {
    Position pos;
    // The density is 2 to 41 out of 64, so a board gets about that many pieces on average.
    const int density = 2 + int(rng() % 40);
    for (int sq = 0; sq < 64; sq++)
        if (int(rng() % 64) < density)
            pos.setPiece(sq, 1 + int(rng() % 12));
    if (rng() % 2 == 0) {
        // Kings at home and rooks in the corners, for castling.
        for (int sq : {4, 60})
            pos.setPiece(sq, sq == 4 ? Piece::WKING : Piece::BKING);
        for (int sq : {0, 7, 56, 63})
            if (rng() % 4 != 0)
                pos.setPiece(sq, sq < 8 ? Piece::WROOK : Piece::BROOK);
        for (int sq : {1, 2, 3, 5, 6, 57, 58, 59, 61, 62})
            if (rng() % 4 != 0)
                pos.setPiece(sq, Piece::EMPTY);
        // The mask is drawn without regard to which rooks were placed, so rights may lack their
        // rook.
        pos.setCastleMask(int(rng() % 16));
    }
    pos.setWhiteMove(rng() % 2 == 0);
    if (rng() % 2 == 0) {
        const int ep = Position::getSquare(int(rng() % 8), pos.whiteMove ? 5 : 2);
        if (rng() % 2 == 0) {
            // With White to move and ep 44 (e6), Black's pawn goes to 36 (e5) and White's possible
            // capturers to 35 and 37.
            const int step = pos.whiteMove ? -8 : 8;
            pos.setPiece(ep + step, pos.whiteMove ? Piece::BPAWN : Piece::WPAWN);
            pos.setPiece(ep, Piece::EMPTY);
            for (int dx : {-1, 1})
                if (unsigned(ep % 8 + dx) < 8 && rng() % 2 == 0)
                    pos.setPiece(ep + step + dx, pos.whiteMove ? Piece::WPAWN : Piece::BPAWN);
        }
        pos.setEpSquare(rng() % 8 == 0 ? int(rng() % 64) : ep);
    }
    return pos;
}

}  // namespace support
