/*
 * Checks the opening book from its text to the move it picks. A text goes into the process-wide
 * resource table under a name, Book::buildBook turns it into a map from position key to moves with
 * counts, and a Book draws from that map by weight, using a random source the test can supply.
 * Driving that source by hand makes the choices exact, and a slower build through the general move
 * reader serves as a reference for the parser. Books made with only a verbose flag share one build
 * of the shipped text, so an override of that text has to be dropped again before other tests read
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/engine/Book.h"
#include "chess/engine/Resources.h"

using namespace chess;

namespace {

/** Registers a resource text for the lifetime of the object. */
class ScopedResource {
public:
    // The parameter hides the member and is emptied by the move, so the body has to register under
    // this->name.
    ScopedResource(std::string name, const std::string& text) : name(std::move(name)) {
        Resources::registerText(this->name, text);
    }
    // Removing the entry ends an override: a built-in text of the same name is what Resources::get
    // returns again.
    ~ScopedResource() { Resources::unregisterText(name); }

private:
    std::string name;
};

// The resource is gone once this returns, which is fine because the build has already turned the
// text into data. If the build throws, output is left as it was.
std::shared_ptr<const Book::BookData> buildFromText(const std::string& text, std::string* output = nullptr) {
    ScopedResource res("/test-book.txt", text);
    std::ostringstream out;
    auto data = Book::buildBook("/test-book.txt", false, out);
    if (output)
        *output = out.str();
    return data;
}

Position startPos() {
    return TextIO::readFEN(TextIO::startPosFEN);
}

/** The position reached by playing the SAN moves from the start. */
Position afterMoves(const std::vector<std::string>& moves) {
    Position pos = startPos();
    // One undo record is enough for the whole line, since no move is taken back here.
    UndoInfo ui;
    for (const std::string& s : moves) {
        std::optional<Move> m = TextIO::stringToMove(pos, s);
        // ASSERT macros need a function returning void, so a bad move is recorded here and the
        // position reached so far is returned.
        EXPECT_TRUE(m.has_value()) << s;
        if (!m)
            break;
        pos.makeMove(*m, ui);
    }
    return pos;
}

// Reads a move in the position it belongs to, because the same short text can mean different moves
// in different positions. A text that can't be read fails the test and yields an empty Move.
Move san(const std::string& fen, const std::string& text) {
    Position pos = TextIO::readFEN(fen);
    std::optional<Move> m = TextIO::stringToMove(pos, text);
    EXPECT_TRUE(m.has_value()) << text;
    return m.value_or(Move());
}

/** How often each move is chosen when the random source runs through every value of [0, total). */
std::map<int, int> choicesOverAllDraws(const std::shared_ptr<const Book::BookData>& data, const Position& pos,
                                       std::int64_t total) {
    // Declared outside the loop because the lambda reads it by reference: each pass of the loop
    // changes the draw the book gets next.
    std::int64_t next = 0;
    std::int64_t seenN = -1;
    Book book(data, [&](std::int64_t n) {
        seenN = n;
        return next;
    });
    std::map<int, int> chosen;
    for (next = 0; next < total; next++) {
        std::optional<Move> m = book.getBookMove(pos);
        EXPECT_TRUE(m.has_value());
        if (m)
            chosen[m->hashCode()]++;
    }
    // The book asks for a number below the sum of its weights, so this ties total to that sum.
    // With a wrong total the tallies would cover too few draws or run past the range.
    EXPECT_EQ(total, seenN);
    return chosen;
}

std::string readSourceBook() {
    // Binary mode keeps the line ends as they are, which the byte-for-byte comparison with the
    // embedded text needs.
    std::ifstream in(std::string(ZELPHYR_SOURCE_DIR) + "/resources/book.txt", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The order of lines matters, as moves are listed in the order they are first met. The two lines
// that start with d4 and Nf3 meet after three moves although their last moves differ in kind, a
// knight move and a pawn move, so the position key can't depend on the count of moves since a pawn
// move or capture.
const std::string sample =
    "# Open games\n"
    "e4 e5 Nf3 Nc6\n"
    "e4 e5 Nf3 Nf6\n"
    "e4 c5\n"
    "\n"
    "# Closed games, reaching one position by two orders\n"
    "d4 d5 Nf3 Nf6\n"
    "Nf3 d5 d4 Nf6 c4\n"
    "e4 e5 Nf3 Nc6 Bc4 Bc5 o-o Nf6 d3 O-O\n";

/** "Book moves:N (parse time:S.SSS)" and a line feed, with seconds to three decimals. */
bool isBuildSummary(const std::string& text, int moves) {
    const std::string head = "Book moves:" + std::to_string(moves) + " (parse time:";
    const std::string tail = ")\n";
    // The shortest seconds text is five characters, as in 0.000. Testing the length first also
    // keeps the unsigned subtractions below from wrapping round.
    if (text.size() < head.size() + 5 + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string secs = text.substr(head.size(), text.size() - head.size() - tail.size());
    const std::size_t dot = secs.find('.');
    auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // For 0.012 the dot is at 1 and 5 - 1 - 1 leaves three decimals. A second dot fails the digits
    // test, and so does an empty whole part.
    return dot != std::string::npos && digits(secs.substr(0, dot)) && secs.size() - dot - 1 == 3 &&
           digits(secs.substr(dot + 1));
}

/** The book as the full move reader builds it from text: every move text through TextIO::stringToMove. */
Book::BookData referenceBuild(const std::string& text) {
    Book::BookData data;
    data.numBookMoves = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at the line feed only, so a CR LF text leaves the carriage return at the
        // end. It has to go before the empty-line test, or a blank line would not count as empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        Position pos = startPos();
        UndoInfo ui;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const std::optional<Move> m = TextIO::stringToMove(pos, word);
            EXPECT_TRUE(m.has_value()) << line << ": " << word;
            if (!m)
                return data;
            // The entry belongs to the position before the move, so it is added before makeMove
            // changes pos.
            Book::addToBook(data, pos, *m);
            pos.makeMove(*m, ui);
        }
    }
    return data;
}

/** Same keys, and under each the same moves with the same counts in the same order. */
void expectSameBook(const Book::BookData& expected, const Book::BookData& actual) {
    EXPECT_EQ(expected.numBookMoves, actual.numBookMoves);
    // Equal sizes, together with finding each expected key below, prove that the key sets are the
    // same. The ASSERTs leave only this function, not the test that called it.
    ASSERT_EQ(expected.bookMap.size(), actual.bookMap.size());
    for (const auto& [key, list] : expected.bookMap) {
        const auto it = actual.bookMap.find(key);
        ASSERT_NE(it, actual.bookMap.end()) << key;
        // The lengths must agree before the second list is indexed. Comparing by index also checks
        // the order, which decides which draws belong to which move.
        ASSERT_EQ(list.size(), it->second.size()) << key;
        for (std::size_t i = 0; i < list.size(); i++) {
            const Move& a = list[i].move;
            const Move& b = it->second[i].move;
            EXPECT_TRUE(a.from == b.from && a.to == b.to && a.promoteTo == b.promoteTo) << key << " entry " << i;
            EXPECT_EQ(list[i].count, it->second[i].count) << key << " entry " << i;
        }
    }
}

}  // namespace

TEST(BookTest, buildMatchesTheFullMoveReader) {
    std::ostringstream quiet;
    const auto shipped = Book::buildBook("/book.txt", false, quiet);
    expectSameBook(referenceBuild(readSourceBook()), *shipped);
    EXPECT_EQ(1961, shipped->numBookMoves);

    // Texts only the full reader understands, and the disambiguations, promotions and check marks.
    const std::string tricky =
        "e2-e4 e7-e5 Ng1-f3 nc6 Bc4 Bc5 o-o Nf6\n"  // long form and lower case: for the full reader
        "Nf3 Nf6 Nc3 Nc6 Nb5 Nb4 Nbd4 Nfd5\n"
        "e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d4 exd4 cxd4 Bb4+ Bd2 Bxd2+ Nbxd2\n"
        "e4 d5 exd5 c6 dxc6 Qd7 cxb7 Kd8 bxa8=Q Kc7 Qxb8+\n"
        "e4 d5 exd5 c6 dxc6 Qd7 cxb7 Kd8 bxa8N Qd6 Nb6\n"
        "d4 e5 dxe5 f6 exf6 Nc6 fxg7 Nf6 gxh8=Q Qe7\n"
        "e4 d6 Bb5 c6 Bxc6 Nxc6\n"  // check marks left out
        "e4 d6 Bb5+ Nd7 Bxd7+ Qxd7\n"
        "f3 e5 g4 Qh4#\n";
    ScopedResource res("/tricky-book.txt", tricky);
    // Turns an exception from the parser into a plain test failure before the result is compared.
    ASSERT_NO_THROW(Book::buildBook("/tricky-book.txt", false, quiet));
    expectSameBook(referenceBuild(tricky), *Book::buildBook("/tricky-book.txt", false, quiet));
}

TEST(BookTest, getWeight) {
    // The values fit 100 times the square root of the count, cut to a whole number, plus 1: count
    // 2 gives 141 + 1 = 142. A hundred times the count thus weighs only about ten times as much,
    // 1001 against 101.
    const std::pair<int, int> cases[] = {{1, 101}, {2, 142},  {3, 174},  {4, 201},  {5, 224},
                                         {9, 301}, {11, 332}, {21, 459}, {91, 954}, {100, 1001}};
    for (auto [count, weight] : cases)
        EXPECT_EQ(weight, Book::getWeight(count)) << count;
}

TEST(BookTest, entriesCountLinesInFirstMetOrder) {
    auto data = buildFromText(sample);
    // Listing moves takes no draw, so this book needs no random source.
    Book book(data, nullptr);
    EXPECT_EQ("e4(4) d4(1) Nf3(1) ", book.getAllBookMoves(startPos()));
    EXPECT_EQ("e5(3) c5(1) ", book.getAllBookMoves(afterMoves({"e4"})));
    // Three sample lines begin e4 e5 Nf3: two go on with Nc6 and one with Nf6.
    EXPECT_EQ("Nc6(2) Nf6(1) ", book.getAllBookMoves(afterMoves({"e4", "e5", "Nf3"})));
    // Both move orders reach the same position and pool their moves.
    EXPECT_EQ("Nf6(2) ", book.getAllBookMoves(afterMoves({"d4", "d5", "Nf3"})));
    // Of the two lines that reach this position only one continues, so the other adds nothing.
    EXPECT_EQ("c4(1) ", book.getAllBookMoves(afterMoves({"d4", "d5", "Nf3", "Nf6"})));
    // Lower-case castling reads as castling.
    EXPECT_EQ("O-O(1) ", book.getAllBookMoves(afterMoves({"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"})));

    // Distinct position-and-move pairs per line: 4, 1, 1, 4, 4 (Nf6 is shared), 6.
    int entries = 0;
    for (const auto& [key, list] : data->bookMap)
        entries += int(list.size());
    // A pair met again raises the count of its entry but not numBookMoves.
    EXPECT_EQ(entries, data->numBookMoves);
    EXPECT_EQ(20, data->numBookMoves);
}

TEST(BookTest, verboseBuildPrintsSummary) {
    ScopedResource res("/test-book.txt", sample);
    std::ostringstream out;
    auto data = Book::buildBook("/test-book.txt", true, out);
    // The time differs from run to run, so only the form of the summary and its move count are
    // compared.
    EXPECT_TRUE(isBuildSummary(out.str(), 20)) << out.str();

    std::ostringstream quiet;
    Book::buildBook("/test-book.txt", false, quiet);
    EXPECT_EQ("", quiet.str());
}

TEST(BookTest, crLfLinesAndExtraSpacesRead) {
    // Covers a line holding just a carriage return, a double space, a space before the line end
    // and a last line without a line feed. The four distinct moves are e4, e5, Nf3 and c5.
    auto data = buildFromText("# c\r\n\r\ne4  e5 Nf3 \r\ne4 c5");
    Book book(data, nullptr);
    EXPECT_EQ("e4(2) ", book.getAllBookMoves(startPos()));
    EXPECT_EQ("e5(1) c5(1) ", book.getAllBookMoves(afterMoves({"e4"})));
    EXPECT_EQ(4, data->numBookMoves);
}

TEST(BookTest, illegalMoveStopsBuildWithLineNumber) {
    const std::pair<const char*, int> cases[] = {
        {"e4 e5\nNf3 Nf6 Ke2\n", 2},                // blocked king
        {"# comment\n\n\ne4 e4\n", 4},              // comments and empty lines count
        {"e2e4\n", 1},                              // coordinate form is not book notation
        {"e4 e5\r\nd4 d5 Qxd5\r\n", 2},             // illegal capture
        {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 0-0\n", 1},  // castling written with zeros
        {"e4 e5\nNf3 N\n", 2},                      // ambiguous abbreviation
    };
    for (auto [text, line] : cases) {
        ScopedResource res("/bad-book.txt", text);
        std::ostringstream out;
        EXPECT_THROW(Book::buildBook("/bad-book.txt", true, out), Book::BookError) << text;
        // The whole output is compared, so even a verbose build prints no summary after an error.
        EXPECT_EQ("Book parse error, line:" + std::to_string(line) + "\n", out.str()) << text;
    }
}

TEST(BookTest, missingResourceStopsBuild) {
    std::ostringstream out;
    EXPECT_THROW(Book::buildBook("/no-such-book.txt", true, out), Book::BookError);
    EXPECT_EQ("Can't read opening book resource\n", out.str());
}

TEST(BookTest, positionOffTheBookGivesNothing) {
    // The source reports a failure if it is called, which proves that an empty list is turned down
    // before any draw is made.
    Book book(buildFromText(sample), [](std::int64_t) -> std::int64_t {
        ADD_FAILURE() << "no draw expected";
        return 0;
    });
    const Position off = afterMoves({"a4", "h5"});
    EXPECT_FALSE(book.getBookMove(off).has_value());
    EXPECT_EQ("", book.getAllBookMoves(off));
    // The last move of a line leads to a position with no entries.
    EXPECT_FALSE(book.getBookMove(afterMoves({"e4", "c5"})).has_value());
}

TEST(BookTest, entryIllegalInPositionMakesListUnusable) {
    // A list stored under the start position's key that also holds a move not legal
    // there stands for a key collision with another position.
    const Position start = startPos();
    auto data = std::make_shared<Book::BookData>();
    data->numBookMoves = 0;
    Book::addToBook(*data, start, san(TextIO::startPosFEN, "e4"));
    // Built from squares, because the text reader would not return a move that is illegal here.
    Book::addToBook(*data, start, Move(TextIO::getSquare("e2"), TextIO::getSquare("e5"), Piece::EMPTY));
    // A draw of 0 falls on the first entry, the legal e4. Getting no move therefore shows that the
    // whole list is checked, not just the entry drawn.
    Book collided(data, [](std::int64_t) -> std::int64_t { return 0; });
    EXPECT_FALSE(collided.getBookMove(start).has_value());

    // Without the stray entry the same list is usable.
    auto clean = std::make_shared<Book::BookData>();
    clean->numBookMoves = 0;
    Book::addToBook(*clean, start, san(TextIO::startPosFEN, "e4"));
    Book ok(clean, [](std::int64_t) -> std::int64_t { return 0; });
    EXPECT_EQ(std::optional<Move>(san(TextIO::startPosFEN, "e4")), ok.getBookMove(start));
}

TEST(BookTest, weightedChoiceGivesEachEntryItsWeight) {
    auto data = buildFromText(sample);
    const Position pos = afterMoves({"e4", "e5", "Nf3"});
    const std::string fen = TextIO::toFEN(pos);
    // Nc6 count 2 -> weight 142, Nf6 count 1 -> 101; draws below 142 pick Nc6.
    std::map<int, int> chosen = choicesOverAllDraws(data, pos, 243);
    // Checked before the lookups below, as operator[] on a map adds a zero entry for a missing key
    // and would change the size.
    EXPECT_EQ(2u, chosen.size());
    EXPECT_EQ(142, chosen[san(fen, "Nc6").hashCode()]);
    EXPECT_EQ(101, chosen[san(fen, "Nf6").hashCode()]);

    // The two sides of the boundary: 141 is the last draw for Nc6 and 142 the first for Nf6. The
    // lambda holds r by reference, so changing it redirects the same book.
    std::int64_t r = 141;
    Book book(data, [&](std::int64_t) { return r; });
    EXPECT_EQ(std::optional<Move>(san(fen, "Nc6")), book.getBookMove(pos));
    r = 142;
    EXPECT_EQ(std::optional<Move>(san(fen, "Nf6")), book.getBookMove(pos));
}

TEST(BookTest, seededChoiceReachesEveryEntryAndOnlyEntries) {
    auto data = buildFromText(sample);
    std::mt19937_64 gen(12345);
    // The upper bound of the distribution is inclusive, so n - 1 keeps the draw inside [0, n).
    Book book(data, [&](std::int64_t n) { return std::uniform_int_distribution<std::int64_t>(0, n - 1)(gen); });
    const Position start = startPos();
    std::map<int, int> chosen;
    // About 1496 draws are expected for e4 and 752 for each of the others. The sequence a
    // distribution yields may differ between standard libraries, so the checks below compare sizes
    // and not exact counts.
    for (int i = 0; i < 3000; i++) {
        std::optional<Move> m = book.getBookMove(start);
        ASSERT_TRUE(m.has_value());
        chosen[m->hashCode()]++;
    }
    const std::string fen = TextIO::startPosFEN;
    EXPECT_EQ(3u, chosen.size());
    // Weights 201, 101, 101 of 403.
    EXPECT_GT(chosen[san(fen, "e4").hashCode()], chosen[san(fen, "d4").hashCode()]);
    EXPECT_GT(chosen[san(fen, "d4").hashCode()], 0);
    EXPECT_GT(chosen[san(fen, "Nf3").hashCode()], 0);
}

TEST(BookTest, resourcesRegisterOverrideAndUnknownName) {
    EXPECT_FALSE(Resources::get("/no-such-resource").has_value());
    EXPECT_FALSE(Resources::get("book.txt").has_value());  // names are absolute
    const std::optional<std::string> builtIn = Resources::get("/book.txt");
    ASSERT_TRUE(builtIn.has_value());
    {
        // The inner block ends the override before the built-in text is read again.
        ScopedResource res("/book.txt", "e4\n");
        EXPECT_EQ(std::optional<std::string>("e4\n"), Resources::get("/book.txt"));
    }
    EXPECT_EQ(builtIn, Resources::get("/book.txt"));
}

// The shipped book
TEST(BookTest, embeddedBookIsTheSourceText) {
    EXPECT_EQ(std::optional<std::string>(readSourceBook()), Resources::get("/book.txt"));
}

TEST(BookTest, everyLineOfShippedBookIsLegal) {
    std::istringstream in(readSourceBook());
    std::string line;
    int lineNo = 0, openingLines = 0;
    while (std::getline(in, line)) {
        // Counted before the skip, so a failure message gives the line of the file and not the
        // number of the opening.
        lineNo++;
        if (line.empty() || line[0] == '#')
            continue;
        openingLines++;
        Position pos = startPos();
        UndoInfo ui;
        std::istringstream words(line);
        std::string text;
        while (words >> text) {
            std::optional<Move> m = TextIO::stringToMove(pos, text);
            ASSERT_TRUE(m.has_value()) << "line " << lineNo << ": " << text;
            pos.makeMove(*m, ui);
        }
    }
    // Each opening adds one to a first move, so this equals the sum of the start position's
    // counts: 91 + 6 + 21 + 11 + 3 + 5 + 4 + 1 = 142.
    EXPECT_EQ(142, openingLines);
}

TEST(BookTest, shippedBookStartPosition) {
    Book book(false);
    const Position start = startPos();
    EXPECT_EQ("e4(91) Nf3(6) d4(21) c4(11) Nc3(3) g3(5) f4(4) b3(1) ", book.getAllBookMoves(start));

    const char* moves[] = {"e4", "Nf3", "d4", "c4", "Nc3", "g3", "f4", "b3"};
    const int weights[] = {954, 245, 459, 332, 174, 224, 201, 101};
    // The same text built separately, so the draws can be driven from the test.
    std::ostringstream quiet;
    // The total 2690 is the sum of the eight weights, each derived from the count listed above: e4
    // with 91 gives 954, Nf3 with 6 gives 245.
    std::map<int, int> chosen = choicesOverAllDraws(Book::buildBook("/book.txt", false, quiet), start, 2690);
    EXPECT_EQ(8u, chosen.size());
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(weights[i], chosen[san(TextIO::startPosFEN, moves[i]).hashCode()]) << moves[i];
}

TEST(BookTest, sharedBookMovesAreLegalEntries) {
    Book book(false);
    const Position pos = afterMoves({"e4", "c5"});
    const std::string listed = book.getAllBookMoves(pos);
    ASSERT_NE("", listed);
    // This book uses its own random source, so the test can't foresee a move and instead checks
    // many draws against the list.
    for (int i = 0; i < 200; i++) {
        Position p(pos);
        std::optional<Move> m = book.getBookMove(p);
        ASSERT_TRUE(m.has_value());
        const std::string text = TextIO::moveToString(p, *m, false);
        // The bracket makes the match end where the move text ends, so a listed move that merely
        // begins with this text is not accepted.
        EXPECT_NE(std::string::npos, listed.find(text + "(")) << text;
    }
}

TEST(BookTest, laterBookPrintsAndReadsNothing) {
    // Has to come before the override, so that the shared data already exists, built from the
    // shipped text.
    Book first(false);
    // Were the resource read again, this text would fail the build.
    ScopedResource broken("/book.txt", "e2e4\n");
    testing::internal::CaptureStdout();
    Book second(true);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(&first.data(), &second.data());
    EXPECT_EQ("e4(91) Nf3(6) d4(21) c4(11) Nc3(3) g3(5) f4(4) b3(1) ", second.getAllBookMoves(startPos()));
}

TEST(BookTest, concurrentFirstBooksShareOneBuild) {
    // Sized before the threads start: each thread writes only its own slot, and the vector never
    // reallocates under them. The slots are read after the joins.
    std::vector<const Book::BookData*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&seen, i] { seen[i] = &Book(false).data(); });
    for (std::thread& t : threads)
        t.join();
    for (const Book::BookData* d : seen)
        EXPECT_EQ(seen[0], d);
    // The Book each address came from was a temporary and is gone by now, so this read relies on
    // the shared data outliving the Book objects.
    EXPECT_GT(seen[0]->numBookMoves, 0);
}

TEST(BookTest, shippedBookVerboseSummary) {
    std::ostringstream out;
    // A direct call to buildBook parses anew and prints, even where the shared book already
    // exists.
    auto data = Book::buildBook("/book.txt", true, out);
    EXPECT_TRUE(isBuildSummary(out.str(), data->numBookMoves)) << out.str();
    EXPECT_GT(data->numBookMoves, 142);
}

// A Chess960 game meets the book only where its castling is standard chess's, and castles as
// the king taking its rook there.
TEST(BookTest, chess960GamesUseTheBookOnlyFromTheStandardArrangement) {
    // The single line gives each position on it just one entry, so a constant draw of 0 plays the
    // line move by move.
    Book book(buildFromText("e4 e5 Nf3 Nc6 Bc4 Bc5 O-O\n"), [](std::int64_t) -> std::int64_t { return 0; });
    // Number 518 is the standard arrangement in Chess960 numbering. The book was read from
    // standard chess, so its keys have to match although this position is marked as Chess960.
    Position pos = TextIO::readFEN(TextIO::chess960StartFEN(518));
    ASSERT_TRUE(pos.isChess960());
    UndoInfo ui;
    for (const char* text : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"}) {
        const std::optional<Move> m = book.getBookMove(pos);
        ASSERT_TRUE(m.has_value()) << text;
        EXPECT_EQ(TextIO::moveToString(pos, *m, false), text);
        pos.makeMove(*m, ui);
    }
    EXPECT_EQ("O-O(1) ", book.getAllBookMoves(pos));
    EXPECT_EQ(std::optional<Move>(Move(TextIO::getSquare("e1"), TextIO::getSquare("h1"), Piece::EMPTY)),
              book.getBookMove(pos));

    // Arrangement 0 puts the pieces on other squares, so the book has no entry for it.
    const Position other = TextIO::readFEN(TextIO::chess960StartFEN(0));
    EXPECT_FALSE(book.getBookMove(other).has_value());
    EXPECT_EQ("", book.getAllBookMoves(other));
}
