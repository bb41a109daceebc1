#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "chess/board/Move.h"
#include "chess/board/Position.h"
#include "chess/engine/RandomSource.h"

namespace chess {

/**
 * The opening book, built once per process from the resource "/book.txt"
 * (see Resources) and shared by every Book object. A Book is only a handle on
 * the shared data; it is cheap to construct after the first one.
 *
 * Failure: a book resource that is missing, or that holds a move text which is
 * not a legal move where the line reaches it, cannot be built. The constructor
 * then prints "Can't read opening book resource" or "Book parse error, line:N"
 * on standard output and throws Book::BookError. The program is meant to end on
 * it: the text mode lets it end the text mode (main returns a nonzero status);
 * a UCI search thread that catches it should end the process with
 * std::exit(1). Nothing is cached on failure, so a later Book tries again.
 *
 * Thread-safe: the shared data are built under a lock, then never change; the
 * shared random generator is drawn from under a lock.
 */
class Book {
public:
    struct BookEntry {
        Move move;      // the book move; its score plays no part
        int count = 1;  // how many lines play this move in this position
    };

    /** Book data: position key before the move -> entries in the order first met. */
    struct BookData {
        std::unordered_map<std::int64_t, std::vector<BookEntry>> bookMap;
        int numBookMoves = -1;  // distinct position-and-move pairs; -1 until built
    };

    using RandomSource = chess::RandomSource;

    class BookError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /** A handle on the shared book; the first one in the process builds it. Throws BookError. */
    explicit Book(bool verbose);
    /** A handle on separately built data drawing from rnd (empty: the shared generator); for tests. */
    Book(std::shared_ptr<const BookData> data, RandomSource rnd);

    /**
     * A weighted random book move for pos, or nothing. A Chess960 position takes book moves only
     * where its castling is standard chess's (start position 518).
     */
    std::optional<Move> getBookMove(const Position& pos);
    /** "e4(91) Nf3(6) ..." for display; empty when pos has no entries. */
    std::string getAllBookMoves(const Position& pos);

    /** 100 * sqrt(count) + 1, truncated. */
    static int getWeight(int count);

    const BookData& data() const { return *bookData; }

    // Building
    /**
     * Builds book data from the named resource, independent of the shared book
     * (tests use it for other texts). Messages go to out. Throws BookError.
     */
    static std::shared_ptr<const BookData> buildBook(const std::string& resourceName, bool verbose, std::ostream& out);
    /** Adds the moves of one opening line; throws BookError naming lineNo on an illegal move. */
    static void addBookLine(BookData& data, const std::string& line, int lineNo, std::ostream& out);
    /** Records that move is played in pos. */
    static void addToBook(BookData& data, const Position& pos, const Move& move);

private:
    /** pos as a standard chess position, or nothing when its castling is Chess960's own. */
    static std::optional<Position> asStandardChess(const Position& pos);
    /** getBookMove for a standard chess position. */
    std::optional<Move> pickBookMove(const Position& pos);

    std::shared_ptr<const BookData> bookData;
    RandomSource rnd;
};

}  // namespace chess
