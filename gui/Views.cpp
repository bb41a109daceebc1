/*
 * Turns a game, a search report or a list of saved games into finished text, JSON for the page and
 * PGN for a whole game. Nothing is kept here between calls. Moves are written by replaying them on
 * a copy of the position they start from, since the text of a move depends on the position before
 * it. Pieces that are already JSON, such as arrays and nested objects, are built first and then
 * put into the outer object with addRaw, while plain values go through add.
 */
#include "gui/Views.h"

#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include "chess/board/LegalMoves.h"
#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "chess/engine/EngineName.h"
#include "gui/Json.h"
#include "gui/OpeningNames.h"
#include "gui/Pgn.h"
#include "gui/PgnEnding.h"

namespace gui {

using chess::GameRecord;
using chess::Move;
using chess::Position;
using chess::TextIO;
using GameState = GameRecord::GameState;

namespace {

// The local date, as in 2024.01.31, or question marks in the same shape when the time cannot be
// broken down. Ten characters and the terminator fit the buffer.
std::string todayPgnDate() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr)
        return "????.??.??";
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y.%m.%d", &tm);
    return buf;
}

}  // namespace

std::string snapshotJson(GuiGame& game, bool thinking, std::int64_t seq, std::int64_t now, const std::string& problem) {
    GameRecord& r = game.record;
    const GameState state = r.getGameState();
    const bool alive = state == GameState::ALIVE;
    // Gates what the human may do: when the game is over or the computer is to move, the legal
    // moves and castle drops stay empty, and both claims and the draw offer are false.
    const bool humanTurn = alive && !game.computerToMove();

    std::vector<std::string> legal;
    std::vector<std::string> castleDrops;
    if (humanTurn) {
        for (const Move& m : chess::legalMoves(r.pos))
            legal.push_back(chess::UciMove::toString(m));
        for (const GuiGame::CastleGesture& g : game.castleGestures())
            castleDrops.push_back(g.text);
    }

    const Position start = r.startPosition();
    // A second copy does the replay, so that start stays untouched for the opening lookup and
    // startFen below.
    Position p(start);
    std::string moves = "[";
    // Runs over the whole move list, not just the first currentMove moves; the page gets the shown
    // place separately, as "ply".
    for (std::size_t i = 0; i < r.moveList.size(); i++) {
        const Move& m = r.moveList[i];
        JsonObject mv;
        // Number, colour and SAN are read before makeMove advances p. For the second move from the
        // usual start, i is 1 and p has Black to move in move 1, which gives ply 2, number 1,
        // colour "w" no longer but "b".
        mv.add("ply", int(i) + 1)
            .add("number", p.fullMoveCounter)
            .add("color", p.whiteMove ? "w" : "b")
            .add("san", pgnSan(p, m))
            .add("uci", chess::UciMove::toString(m));
        // The page tells a declined offer by the answer that follows it.
        if (r.drawOfferList[i])
            mv.add("drawOffer", true);
        if (i > 0)
            moves += ',';
        moves += mv.str();
        chess::UndoInfo ui;
        p.makeMove(m, ui);
    }
    moves += "]";

    const std::optional<Move> last = r.getLastMove();
    const std::string result = GameRecord::resultToken(state);
    JsonObject claim;
    claim.add("repetition", humanTurn && r.claimHolds({chess::DrawRule::REPETITION, std::nullopt}))
        .add("fifty", humanTurn && r.claimHolds({chess::DrawRule::FIFTY, std::nullopt}));

    JsonObject snap;
    snap.add("seq", seq)
        .add("generation", game.generation)
        .add("fen", TextIO::toFEN(r.pos))
        .add("turn", r.pos.whiteMove ? "w" : "b")
        .addRaw("legal", jsonStringArray(legal))
        .addRaw("castleDrops", jsonStringArray(castleDrops))
        .add("chess960", r.pos.isChess960())
        .addRaw("moves", moves)
        .add("ply", r.currentMove);
    // Having no last move is sent as an explicit null, so the key is there either way; elo, clock,
    // hint and opening do the same. Only "problem" is left out when it is empty.
    if (last)
        snap.add("lastMove", chess::UciMove::toString(*last));
    else
        snap.addNull("lastMove");
    snap.add("check", chess::MoveGen::inCheck(r.pos))
        .add("drawOffer", humanTurn && r.haveDrawOffer())
        .addRaw("claim", claim.str())
        .add("state", gameStateName(state))
        .add("message", GameRecord::gameStateMessage(state))
        .add("result", result.empty() ? "*" : result)
        .add("computer", sideName(game.computerSide))
        .add("book", game.bookOn)
        .add("timeMs", game.timeMs)
        .add("lines", game.lines)
        .add("threads", game.computerThreads)
        .add("analysisThreads", game.analysisThreads)
        .add("cores", GuiGame::cores());
    if (game.elo)
        snap.add("elo", *game.elo);
    else
        snap.addNull("elo");
    snap.add("thinking", thinking).add("analyzing", game.analyzing).add("startFen", TextIO::toFEN(start));
    if (game.timed()) {
        const chess::TimeControl tc = game.clock.control();
        const std::optional<bool> running = game.clock.running();
        // Both remaining times are taken at the same now, so the pair belongs to one instant.
        JsonObject clock;
        clock.add("baseMs", tc.baseMs)
            .add("incrementMs", tc.incrementMs)
            .add("white", game.clock.remainingMs(true, now))
            .add("black", game.clock.remainingMs(false, now));
        // Asks whether a clock runs at all, not whose: an optional that holds false still passes
        // and yields "b".
        if (running)
            clock.add("running", *running ? "w" : "b");
        else
            clock.addNull("running");
        snap.addRaw("clock", clock.str());
    } else {
        snap.addNull("clock");
    }
    if (!problem.empty())
        snap.add("problem", problem);
    snap.addRaw("review", game.review.json());
    // The SAN is made against r.pos, so the hint has to be a move of the position shown.
    if (const std::optional<Move> hint = game.currentHint())
        snap.addRaw("hint",
                    JsonObject().add("uci", chess::UciMove::toString(*hint)).add("san", pgnSan(r.pos, *hint)).str());
    else
        snap.addNull("hint");
    snap.add("hinting", game.hintWanted);
    // Only the moves up to the shown one, so the opening name follows the page as it steps through
    // the game. The span owns nothing and needs currentMove to be no larger than the list.
    const std::span<const Move> shown(r.moveList.begin(), r.currentMove);
    if (const std::optional<Opening> o = OpeningNames::builtIn().nameGame(start, shown))
        snap.addRaw("opening", JsonObject().add("eco", o->eco).add("name", o->name).str());
    else
        snap.addNull("opening");
    return snap.str();
}

namespace {

/** A line from White's side: its score, and its legal start in SAN and in coordinates. */
struct LineView {
    // All three are finished JSON, an object and two arrays, and so must be embedded with addRaw.
    std::string score;
    std::string pvSan;
    std::string pvUci;
};

LineView lineView(const Position& root, int score, bool isMate, const chess::MoveList& pv) {
    // The line as far as its moves are legal: a table entry of another position may end it.
    std::vector<std::string> san;
    std::vector<std::string> uci;
    Position p(root);
    for (const Move& m : pv) {
        // Each move is checked in the position its predecessors lead to, before it is written or
        // made. The first illegal one drops the rest too: if the third of five fails, both arrays
        // hold two moves.
        if (!chess::isLegal(p, m))
            break;
        san.push_back(pgnSan(p, m));
        uci.push_back(chess::UciMove::toString(m));
        chess::UndoInfo ui;
        p.makeMove(m, ui);
    }
    // The sign goes by root, because p has moved on and may have the other side to move. With
    // Black to move at the root, a score of 35 becomes {"cp":-35} and a mate of 3 becomes
    // {"mate":-3}.
    return {JsonObject().add(isMate ? "mate" : "cp", score * (root.whiteMove ? 1 : -1)).str(), jsonStringArray(san),
            jsonStringArray(uci)};
}

}  // namespace

std::string thinkingJson(const ThinkingReport& report, std::int64_t seq) {
    const LineView main = lineView(report.root, report.score, report.isMate, report.pv);
    JsonObject ev;
    ev.add("seq", seq)
        .add("generation", report.generation)
        .add("depth", report.depth)
        .addRaw("score", main.score)
        .addRaw("pv", main.pvSan)
        .addRaw("pvUci", main.pvUci)
        .add("nodes", report.nodes)
        .add("nps", report.nps)
        .add("timeMs", report.timeMs)
        .add("final", report.final);
    if (report.upperBound || report.lowerBound)
        ev.add("bound", report.upperBound ? "upper" : "lower");
    // The key is absent when the report has no separate lines. All lines start from the same root,
    // so their scores turn to White's side alike.
    if (!report.lines.empty()) {
        std::string lines = "[";
        for (const ThinkingLine& line : report.lines) {
            const LineView v = lineView(report.root, line.score, line.isMate, line.pv);
            // The opening bracket already counts as one character, so a size above 1 means an
            // entry came before and a comma is due.
            if (lines.size() > 1)
                lines += ',';
            lines += JsonObject().addRaw("score", v.score).addRaw("pv", v.pvSan).addRaw("pvUci", v.pvUci).str();
        }
        ev.addRaw("lines", lines + "]");
    }
    return ev.str();
}

std::string gamePgn(const GuiGame& game) {
    const GameRecord& r = game.record;
    const GameState state = game.finalState();
    const std::string token = GameRecord::resultToken(state);
    // Used for the Result tag and again for the end of the move text, so the two agree; the import
    // loop below leaves that tag alone.
    const std::string result = token.empty() ? "*" : token;
    const PgnEnding ending = pgnEnding(state);
    // Order decides who wins: these defaults come first, imported tags then replace them, and
    // setTag afterwards fills in only what is still missing.
    PgnTags tags = {
        {"Event", "Casual game"},
        {"Site", "?"},
        {"Date", todayPgnDate()},
        {"Round", "-"},
        {"White", game.playerName(true)},
        {"Black", game.playerName(false)},
        {"Result", result},
    };
    // An imported game keeps its own names; how it ended is this game's.
    for (const auto& [name, value] : game.importedTags) {
        // These are worked out from this game instead. Copying them would let an old result
        // replace the present one, or leave the tags appended below in the list twice.
        if (name == "Result" || name == "Termination" || name == "SetUp" || name == "FEN" || name == "Variant")
            continue;
        // A known tag is replaced where it stands, which keeps the leading tags in order; others
        // go to the end. If an imported name occurs twice, the later value stays.
        bool known = false;
        for (auto& tag : tags)
            if (tag.first == name) {
                tag.second = value;
                known = true;
            }
        if (!known)
            tags.emplace_back(name, value);
    }
    // Adds a tag only if none of that name exists, so an imported time control or opening is kept.
    auto setTag = [&](const std::string& name, const std::string& value) {
        for (const auto& tag : tags)
            if (tag.first == name)
                return;
        tags.emplace_back(name, value);
    };
    const chess::TimeControl tc = game.clock.control();
    // Whole seconds, with any remainder cut off: 300000 ms and 2000 ms give "300+2". An untimed
    // game gets "-".
    setTag("TimeControl",
           game.timed() ? std::to_string(tc.baseMs / 1000) + "+" + std::to_string(tc.incrementMs / 1000) : "-");
    tags.emplace_back("Termination", ending.termination);
    // The computer's strength level, as the rating of a side it played all along at one level.
    for (const bool white : {true, false}) {
        const char* eloTag = white ? "WhiteElo" : "BlackElo";
        // A rating that came with an imported game takes precedence, and a side without a level
        // gets no tag.
        if (const std::optional<int> elo = game.playerElo(white); elo && !tagValue(tags, eloTag))
            tags.emplace_back(eloTag, std::to_string(*elo));
    }
    const Position start = r.startPosition();
    // Looks at all moves, unlike the snapshot, which stops at the shown one.
    if (const std::optional<Opening> o = OpeningNames::builtIn().nameGame(start, r.moveList)) {
        setTag("ECO", o->eco);
        setTag("Opening", o->name);
    }
    const std::string startFen = TextIO::toFEN(start);
    if (start.isChess960())
        tags.emplace_back("Variant", "Chess960");
    // A game from the standard start needs neither tag; for any other, a reader could not replay
    // the moves without the FEN.
    if (startFen != TextIO::startPosFEN) {
        tags.emplace_back("SetUp", "1");
        tags.emplace_back("FEN", startFen);
    }
    // The whole game, whichever of its moves is shown.
    std::vector<std::string> san;
    Position p(start);
    for (const Move& m : r.moveList) {
        // Must come before makeMove, as the SAN is that of the position the move is played from.
        san.push_back(pgnSan(p, m));
        chess::UndoInfo ui;
        p.makeMove(m, ui);
    }
    return writePgn(tags, start, san, result, ending.comment);
}

std::string libraryJson(const std::vector<GameLibrary::Entry>& entries) {
    std::string list = "[";
    for (const GameLibrary::Entry& e : entries) {
        if (list.size() > 1)
            list += ',';
        // Plies are rounded up to full moves, so a game ending on White's move counts it: 5 plies
        // give 3, 4 give 2, and none give 0.
        list += JsonObject()
                    .add("index", e.index)
                    .add("white", e.white)
                    .add("black", e.black)
                    .add("result", e.result)
                    .add("ending", e.ending)
                    .add("date", e.date)
                    .add("opening", e.opening)
                    .add("moves", (e.plies + 1) / 2)
                    .str();
    }
    return list + "]";
}

}  // namespace gui
