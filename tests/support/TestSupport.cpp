#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "chess/TextIO.h"

namespace support {

using namespace chess;

std::string dataFile(const std::string& name) {
    return std::string(ZELPHYR_TEST_DATA) + "/" + name;
}

std::vector<std::string> suiteLines(const std::string& name) {
    std::vector<std::string> out;
    std::ifstream in(dataFile(name));
    EXPECT_TRUE(in) << dataFile(name) << " cannot be read";
    for (std::string line; std::getline(in, line);)
        if (line.find('/') != std::string::npos)
            out.push_back(line);
    return out;
}

std::string positionOf(const std::string& line) {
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

}  // namespace support
