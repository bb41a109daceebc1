/*
 * Builds an opening book from text and picks moves from it at random, weighted by how often the
 * lines play them. Building replays each line from the start position and files every move under
 * the key of the position it is played in, so lines that transpose into each other share entries.
 * Lookups first turn a Chess960 position into its standard equivalent, since the book is built
 * from standard chess. The data are constant once built, and handles share them through a shared
 * pointer.
 */
#include "chess/engine/Book.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "chess/board/Clock.h"
#include "chess/board/LegalMoves.h"
#include "chess/board/Piece.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"
#include "chess/engine/Resources.h"

namespace chess {

namespace {

/** Prints one whole line and flushes it, so it never interleaves with other output. */
void printLine(std::ostream& out, const std::string& line) {
    out << (line + "\n") << std::flush;
}

// The lock is held through the build, so threads arriving meanwhile wait and then get the same
// data. If the build throws, data stays null and the next call tries again. Only the call that
// builds makes use of verbose.
std::shared_ptr<const Book::BookData> sharedBook(bool verbose) {
    static std::mutex mutex;
    static std::shared_ptr<const Book::BookData> data;
    std::lock_guard<std::mutex> lock(mutex);
    if (!data)
        data = Book::buildBook("/book.txt", verbose, std::cout);
    return data;
}

}  // namespace

Book::Book(bool verbose) : bookData(sharedBook(verbose)), rnd(sharedRandom) {}

// Inside the initialiser rnd is the parameter, which hides the member of the same name; an empty
// one is replaced by the shared generator.
Book::Book(std::shared_ptr<const BookData> data, RandomSource rnd)
    : bookData(std::move(data)), rnd(rnd ? std::move(rnd) : RandomSource(sharedRandom)) {}

// The square root damps popularity: count 1 weighs 101 and count 100 weighs 1001, about ten times
// as much rather than a hundred. Adding 1 keeps the weight positive even for a count of 0.
int Book::getWeight(int count) {
    return static_cast<int>(std::sqrt(static_cast<double>(count)) * 100.0 + 1.0);
}

std::shared_ptr<const Book::BookData> Book::buildBook(const std::string& resourceName, bool verbose,
                                                      std::ostream& out) {
    const std::int64_t t0 = steadyMillis();
    auto data = std::make_shared<BookData>();
    // The count must start from 0 here, because the default of -1 marks unbuilt data and addToBook
    // only increments.
    data->numBookMoves = 0;

    const std::optional<std::string> text = Resources::get(resourceName);
    if (!text) {
        printLine(out, "Can't read opening book resource");
        throw BookError("Can't read opening book resource");
    }

    int lineNo = 0;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands past the end
        // and the loop stops.
        if (end == std::string::npos)
            end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so the number in an error message matches the
        // line in the resource.
        lineNo++;
        if (!line.empty() && line.back() == '\r')  // tolerate a book saved with CR LF
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        addBookLine(*data, line, lineNo, out);
    }

    if (verbose) {
        const std::int64_t t1 = steadyMillis();
        char buf[96];
        std::snprintf(buf, sizeof(buf), "Book moves:%d (parse time:%.3f)", data->numBookMoves,
                      static_cast<double>(t1 - t0) / 1000.0);
        printLine(out, buf);
    }
    return data;
}

void Book::addBookLine(BookData& data, const std::string& line, int lineNo, std::ostream& out) {
    // The start position is parsed once and copied for each line.
    static const Position startPos = TextIO::readFEN(TextIO::startPosFEN);
    Position pos = startPos;
    UndoInfo ui;
    for (const std::string& text : spaceSeparatedWords(line)) {
        const std::optional<Move> m = TextIO::stringToMove(pos, text);
        if (!m) {
            const std::string msg = "Book parse error, line:" + std::to_string(lineNo);
            printLine(out, msg);
            throw BookError(msg);
        }
        // The move is filed before it is made, since entries belong to the position in which the
        // move is played. Nothing is taken back, so one UndoInfo can be overwritten on every move.
        addToBook(data, pos, *m);
        pos.makeMove(*m, ui);
    }
}

// A repeated move raises its count instead of adding an entry. After the lines "e4 e5" and "e4
// c5", the start position holds e4 with count 2, and numBookMoves is 3.
void Book::addToBook(BookData& data, const Position& pos, const Move& move) {
    std::vector<BookEntry>& list = data.bookMap[pos.zobristHash()];
    for (BookEntry& be : list) {
        if (be.move.equals(move)) {
            be.count++;
            return;
        }
    }
    list.push_back(BookEntry{Move(move.from, move.to, move.promoteTo), 1});
    data.numBookMoves++;
}

// Every remaining castling right must have its king and rook on the standard squares; a position
// with no rights left passes as well. The Chess960 flag is then cleared on a copy, leaving the
// caller's position as it was.
std::optional<Position> Book::asStandardChess(const Position& pos) {
    if (!pos.isChess960())
        return pos;
    // Only castling can tell a Chess960 position from standard chess's with the same pieces.
    for (int rights = pos.getCastleMask(); rights != 0; rights &= rights - 1) {
        const Castling::Wing& w = pos.castling.wing(std::countr_zero(unsigned(rights)));
        if (!Castling::isStandardWing(std::countr_zero(unsigned(rights)), w.kingFrom, w.rookFrom))
            return std::nullopt;
    }
    Position standard(pos);
    Castling c = pos.castling;
    c.setChess960(false);
    standard.setCastling(c);
    return standard;
}

std::optional<Move> Book::getBookMove(const Position& pos) {
    const std::optional<Position> standard = asStandardChess(pos);
    if (!standard)
        return std::nullopt;
    std::optional<Move> m = pickBookMove(*standard);
    // Castling as the game writes it: in Chess960 the king takes its rook.
    if (m)
        if (const int r = standard->castleOf(*m); r >= 0)
            m->to = pos.castling.wing(r).moveTo;
    return m;
}

// Makes two passes over the entries: the first checks legality and sums the weights, the second
// finds where the draw falls. One illegal move rejects the whole list.
std::optional<Move> Book::pickBookMove(const Position& pos) {
    auto it = bookData->bookMap.find(pos.zobristHash());
    if (it == bookData->bookMap.end())
        return std::nullopt;
    const std::vector<BookEntry>& list = it->second;

    // A move that is not legal here means the key belongs to another position.
    std::int64_t total = 0;
    for (const BookEntry& be : list) {
        if (!isLegal(pos, be.move))
            return std::nullopt;
        total += getWeight(be.count);
    }
    if (total <= 0)
        return std::nullopt;

    // With counts 4 and 1 the weights are 201 and 101, total 302: draws 0 to 200 take the first
    // move, 201 to 301 the second.
    const std::int64_t r = rnd(total);
    std::int64_t sum = 0;
    for (const BookEntry& be : list) {
        sum += getWeight(be.count);
        if (r < sum)
            return be.move;
    }
    return std::nullopt;  // only a source outside [0, total) gets here
}

std::string Book::getAllBookMoves(const Position& pos) {
    std::string ret;
    const std::optional<Position> standard = asStandardChess(pos);
    if (!standard)
        return ret;
    auto it = bookData->bookMap.find(pos.zobristHash());
    if (it == bookData->bookMap.end())
        return ret;
    // moveToString needs a position it may change and restore, hence the copy. The number in
    // brackets is the raw count, not the weight used for picking.
    Position p(*standard);
    for (const BookEntry& be : it->second) {
        ret += TextIO::moveToString(p, be.move, false);
        ret += '(';
        ret += std::to_string(be.count);
        ret += ") ";
    }
    return ret;
}

}  // namespace chess
