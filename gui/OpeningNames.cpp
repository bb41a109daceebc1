/*
 * Names openings by looking positions up in a table built from a PGN list. The constructor cuts
 * the list into games, replays each from the standard start and files its name under the final
 * position. Lookups build their key with the same positionKey as the constructor, so the two must
 * change together. After construction the table is only read.
 */
#include "gui/OpeningNames.h"

#include <vector>

#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"
#include "gui/Pgn.h"

namespace chess::embedded {
extern const char ecoPgnData[];
extern const std::size_t ecoPgnSize;
}  // namespace chess::embedded

namespace gui {

using chess::Move;
using chess::Position;
using chess::TextIO;

namespace {

/** The FEN without its two clocks. */
std::string positionKey(const Position& pos) {
    // The fourth space of the FEN ends the en passant field, so a key looks like "<placement> w
    // KQkq -". This relies on toFEN writing the clocks after it.
    std::string fen = TextIO::toFEN(pos);
    std::size_t cut = 0;
    for (int fields = 0; fields < 4; fields++)
        cut = fen.find(' ', cut + 1);
    fen.resize(cut);
    return fen;
}

/** The games of a PGN text: a game starts at the first tag after move text. */
std::vector<std::string_view> splitGames(std::string_view pgn) {
    std::vector<std::string_view> games;
    std::size_t gameStart = 0;
    bool inTags = false;
    for (std::size_t line = 0; line < pgn.size();) {
        std::size_t end = pgn.find('\n', line);
        if (end == std::string_view::npos)
            end = pgn.size();
        const std::string_view text = pgn.substr(line, end - line);
        if (text.starts_with('[')) {
            // The first tag also closes off text standing before it, which becomes a game of its
            // own that the constructor passes over. A tag on the very first line has nothing
            // before it to close. Blank lines leave inTags alone, so they do not split a tag
            // section.
            if (!inTags && line > 0) {
                games.push_back(pgn.substr(gameStart, line - gameStart));
                gameStart = line;
            }
            inTags = true;
        } else if (text.find_first_not_of(" \t\r") != std::string_view::npos) {
            inTags = false;
        }
        line = end + 1;
    }
    games.push_back(pgn.substr(gameStart));
    return games;
}

}  // namespace

const OpeningNames& OpeningNames::builtIn() {
    // Built once, on the first call, even if several threads arrive together; the reference stays
    // valid until the program exits.
    static const OpeningNames names(std::string_view(chess::embedded::ecoPgnData, chess::embedded::ecoPgnSize));
    return names;
}

OpeningNames::OpeningNames(std::string_view pgn) {
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    for (std::string_view text : splitGames(pgn)) {
        std::string error;
        const std::optional<PgnGame> game = readPgn(text, error);
        if (game && game->tags.empty() && game->moves.empty())
            continue;  // the list's preface
        const std::optional<std::string> eco = game ? tagValue(game->tags, "ECO") : std::nullopt;
        const std::optional<std::string> opening = game ? tagValue(game->tags, "Opening") : std::nullopt;
        // Text that readPgn rejects lands here too, since both values are then empty.
        if (!eco || !opening) {
            skipped++;
            continue;
        }
        Position pos(start);
        bool plays = true;
        for (const std::string& san : game->moves) {
            const std::optional<Move> move = TextIO::stringToMove(pos, san);
            if (!move) {
                plays = false;
                break;
            }
            chess::UndoInfo ui;
            pos.makeMove(*move, ui);
        }
        // A line that breaks off is dropped whole, as the position reached so far would get the
        // wrong name.
        if (!plays) {
            skipped++;
            continue;
        }
        const std::optional<std::string> variation = tagValue(game->tags, "Variation");
        // Where two entries end in one position (four in the built-in list), the first names it.
        byPosition.try_emplace(positionKey(pos), Opening{*eco, variation ? *opening + ": " + *variation : *opening});
    }
}

std::optional<Opening> OpeningNames::lookup(const Position& pos) const {
    const auto it = byPosition.find(positionKey(pos));
    if (it == byPosition.end())
        return std::nullopt;
    return it->second;
}

// Positions without a name keep the last one found: with names after moves 3 and 5 of 6, the one
// after 5 is returned. The moves must be legal from start, as they are made without a check here.
std::optional<Opening> OpeningNames::nameGame(const Position& start, std::span<const Move> moves) const {
    std::optional<Opening> named = lookup(start);
    Position pos(start);
    for (const Move& m : moves) {
        chess::UndoInfo ui;
        pos.makeMove(m, ui);
        if (std::optional<Opening> here = lookup(pos))
            named = std::move(here);
    }
    return named;
}

}  // namespace gui
