/*
 * Reads and writes PGN text. readPgn takes one game and keeps its moves as strings without
 * checking them on a board; callers replay them to learn whether they are legal. splitPgnGames
 * cuts a longer text into pieces, one game each, that readPgn can take. writePgn goes the other
 * way, and its escaping and its place for the end comment match what readPgn expects, so the two
 * must be changed together.
 */
#include "gui/Pgn.h"

#include <cctype>

#include "chess/board/Piece.h"
#include "chess/board/StringUtil.h"
#include "chess/board/TextIO.h"

namespace gui {

using chess::Move;
using chess::Position;
using chess::TextIO;

namespace {

bool isResult(std::string_view t) {
    return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// Unlike std::isspace it does not depend on the locale and accepts negative char values, which
// bytes beyond ASCII can have.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/** A tag pair [Name "Value"] starting at text[i] == '['; i ends after it. */
bool readTag(std::string_view text, std::size_t& i, PgnTags& tags, std::string& error) {
    // On failure nothing is added to tags, but i is left somewhere inside the tag, so the caller
    // has to give up on the text.
    i++;
    while (i < text.size() && isSpace(text[i]))
        i++;
    std::string name;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        name += text[i++];
    while (i < text.size() && isSpace(text[i]))
        i++;
    if (name.empty() || i >= text.size() || text[i] != '"') {
        error = "Malformed PGN tag";
        return false;
    }
    i++;
    std::string value;
    for (;;) {
        // A value may not run over a line end; otherwise a missing quote would swallow the tags
        // after it.
        if (i >= text.size() || text[i] == '\n') {
            error = "Unterminated value of PGN tag " + name;
            return false;
        }
        const char c = text[i++];
        if (c == '"')
            break;
        if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\'))
            value += text[i++];
        else
            value += c;
    }
    while (i < text.size() && isSpace(text[i]))
        i++;
    if (i >= text.size() || text[i] != ']') {
        error = "Malformed PGN tag " + name;
        return false;
    }
    i++;
    // A repeated name is added again; tagValue then finds the first.
    tags.emplace_back(std::move(name), std::move(value));
    return true;
}

}  // namespace

std::optional<PgnGame> readPgn(std::string_view text, std::string& error) {
    PgnGame game;
    std::size_t i = 0;
    int variationDepth = 0;
    bool inMoves = false;
    // A view into text, replaced by each later comment in braces. It becomes the game's end
    // comment if the result follows before another move.
    std::string_view lastComment;  // of the main line, since its last move
    while (i < text.size()) {
        const char c = text[i];
        if (isSpace(c)) {
            i++;
        } else if (c == '%' && (i == 0 || text[i - 1] == '\n')) {
            while (i < text.size() && text[i] != '\n')  // an escaped line
                i++;
        } else if (c == ';') {
            while (i < text.size() && text[i] != '\n')
                i++;
        } else if (c == '{') {
            // Brace comments do not nest: the first '}' ends them. They are skipped whole inside
            // variations as well, so a parenthesis in a comment does not count.
            const std::size_t end = text.find('}', i);
            if (end == std::string_view::npos) {
                error = "Unterminated comment in the PGN";
                return std::nullopt;
            }
            if (variationDepth == 0)
                lastComment = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '(') {
            variationDepth++;
            i++;
        } else if (c == ')') {
            if (variationDepth == 0) {
                error = "Unbalanced ')' in the PGN";
                return std::nullopt;
            }
            variationDepth--;
            i++;
        } else if (c == '[' && variationDepth == 0) {
            // Stopping here means only the first game of a text is read, even when it has no
            // result.
            if (inMoves)
                break;  // the next game's tags
            if (!readTag(text, i, game.tags, error))
                return std::nullopt;
        } else {
            std::size_t end = i;
            // A token also ends at a bracket or semicolon without a space before it, so "e4{good}"
            // gives "e4" and then the comment.
            while (end < text.size() && !isSpace(text[end]) &&
                   std::string_view("{}();[").find(text[end]) == std::string_view::npos)
                end++;
            // Without this step an empty token would leave i where it is and the loop would never
            // end.
            if (end == i)
                end++;  // a lone '}' or ']'
            std::string token(text.substr(i, end - i));
            i = end;
            // Side lines are read only to find where they end; their moves, numbers and results
            // are dropped.
            if (variationDepth > 0)
                continue;
            inMoves = true;
            if (isResult(token)) {
                game.result = token;
                const std::size_t first = lastComment.find_first_not_of(" \t\r\n");
                // A comment of nothing but white space leaves endComment alone. For " ab " first
                // is 1 and the last character is at 2, so the length is 2 + 1 - 1 = 2.
                if (first != std::string_view::npos)
                    game.endComment = lastComment.substr(first, lastComment.find_last_not_of(" \t\r\n") + 1 - first);
                break;
            }
            if (token[0] == '$')
                continue;  // an annotation glyph
            // A move number, possibly glued to its move: "12.", "12...", "12.e4".
            std::size_t k = 0;
            while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k])))
                k++;
            // For "12.e4" k stops at 2, moves past the dot to 3, and "e4" remains. "12..." is
            // erased completely and dropped by the empty test below. Castling written "0-0" also
            // starts with a digit but has no dot after it, so it stays whole.
            if (k > 0 && k < token.size() && token[k] == '.') {
                while (k < token.size() && token[k] == '.')
                    k++;
                token.erase(0, k);
            } else if (k == token.size()) {
                continue;  // a bare number
            }
            while (!token.empty() && (token.back() == '!' || token.back() == '?'))
                token.pop_back();
            if (token.empty())
                continue;
            // Cleared only once a move is certain, so that move numbers and glyphs between a
            // comment and the result do not lose the comment.
            lastComment = {};
            // Kingside castling is compared whole because "0-0-0" starts with "0-0" too; a prefix
            // test would make "O-O-0" of it. A check or mate sign stays in both cases.
            if (token == "0-0" || token == "0-0+" || token == "0-0#")
                token.replace(0, 3, "O-O");
            else if (chess::startsWith(token, "0-0-0"))
                token.replace(0, 5, "O-O-O");
            game.moves.push_back(token);
        }
    }
    // The loop breaks early only outside variations, so a depth above zero means the text ended
    // within one.
    if (variationDepth > 0) {
        error = "Unterminated variation in the PGN";
        return std::nullopt;
    }
    return game;
}

std::vector<std::string_view> splitPgnGames(std::string_view text) {
    // A game begins at a tag line that follows move text, or at the first tag line.
    std::vector<std::string_view> games;
    // npos until the first tag line; text before it belongs to no game, and a text without tags
    // gives an empty list.
    std::size_t start = std::string_view::npos;
    bool sawMoves = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // end lies past the line break, so each game runs up to the first character of the next
        // one's tags.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos) {
            const bool tag = line[first] == '[';
            if (tag && (start == std::string_view::npos || sawMoves)) {
                if (start != std::string_view::npos)
                    games.push_back(text.substr(start, at - start));
                start = at;
                // The further tags of this game must not start new ones until move text has been
                // seen.
                sawMoves = false;
            } else if (!tag) {
                sawMoves = true;
            }
        }
        at = end;
    }
    // The last game has no tag line after it to close it.
    if (start != std::string_view::npos)
        games.push_back(text.substr(start));
    return games;
}

// The name must match in case, and the first of several equal tags wins.
std::optional<std::string> tagValue(const PgnTags& tags, std::string_view name) {
    for (const auto& [k, v] : tags)
        if (k == name)
            return v;
    return std::nullopt;
}

std::string pgnSan(Position& pos, const Move& m) {
    std::string san = TextIO::moveToString(pos, m, false);
    if (m.promoteTo != chess::Piece::EMPTY) {
        // Steps back over check and mate signs to find the piece letter: for "e8Q+" at ends at 3,
        // and the text becomes "e8" + "=" + "Q+".
        std::size_t at = san.size();
        while (at > 0 && (san[at - 1] == '+' || san[at - 1] == '#'))
            at--;
        if (at > 0)
            san = san.substr(0, at - 1) + "=" + san.substr(at - 1);
    }
    return san;
}

std::string writePgn(const PgnTags& tags, const Position& start, const std::vector<std::string>& sanMoves,
                     const std::string& result, const std::string& endComment) {
    std::string out;
    for (const auto& [name, value] : tags) {
        std::string escaped;
        for (const char c : value) {
            if (c == '"' || c == '\\')
                escaped += '\\';
            // A line break becomes a space, since readTag refuses a value that runs over a line
            // end.
            escaped += (c == '\n' || c == '\r') ? ' ' : c;
        }
        out += "[" + name + " \"" + escaped + "\"]\n";
    }
    out += "\n";

    // Move text in lines of at most 80 characters.
    std::string line;
    auto emit = [&](const std::string& token) {
        // The 1 is the space that would join them: a line of 76 characters still takes "Nf3",
        // making 80, but not "Nbd7". A token longer than 80 gets a line to itself and is not cut.
        if (!line.empty() && line.size() + 1 + token.size() > 80) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += token;
    };
    int number = start.fullMoveCounter;
    bool white = start.whiteMove;
    for (std::size_t k = 0; k < sanMoves.size(); k++) {
        // The number and its move are one token, so a line never breaks between them. A game that
        // starts with Black to move at 12 opens with "12... Nf6" and goes on with "13.", as the
        // number rises after Black's move.
        if (white)
            emit(std::to_string(number) + ". " + sanMoves[k]);
        else if (k == 0)
            emit(std::to_string(number) + "... " + sanMoves[k]);
        else
            emit(sanMoves[k]);
        if (!white)
            number++;
        white = !white;
    }
    if (!endComment.empty()) {
        std::string comment = endComment;
        std::erase(comment, '}');  // it would end the comment early
        // Placed right before the result, where readPgn looks for the end comment.
        emit("{" + comment + "}");
    }
    emit(result);
    out += line + "\n";
    return out;
}

}  // namespace gui
