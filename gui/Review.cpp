/*
 * Keeps one search result for each position of a game and turns the drop between neighbouring
 * positions into marks on the moves. begin lays out the slots, next hands out the first empty one
 * with the positions before it, and record fills it. Each score is for the side to move, so
 * neighbouring scores belong to opposite players. json replays the moves to build the page's view;
 * savedJson and restore carry the results through a saved game.
 */
#include "gui/Review.h"

#include <algorithm>
#include <cmath>

#include "chess/board/LegalMoves.h"
#include "chess/board/MoveGen.h"
#include "chess/board/UciMove.h"
#include "chess/board/UndoInfo.h"
#include "gui/Json.h"
#include "gui/Pgn.h"

namespace gui {

using chess::Move;
using chess::Position;

namespace {

constexpr double INACCURACY_LOSS = 0.07;
constexpr double MISTAKE_LOSS = 0.14;
constexpr double BLUNDER_LOSS = 0.25;

const char* qualityName(MoveQuality q) {
    switch (q) {
    case MoveQuality::INACCURACY: return "inaccuracy";
    case MoveQuality::MISTAKE: return "mistake";
    case MoveQuality::BLUNDER: return "blunder";
    case MoveQuality::GOOD: return "good";
    }
    return "good";
}

void play(Position& pos, const Move& m) {
    chess::UndoInfo ui;
    pos.makeMove(m, ui);
}

/** The score of a position without legal moves: mated or stalemate. */
ReviewedPosition endOfGame(const Position& pos) {
    // In check this is a mate in 0, which expectedScore counts as 0.0; otherwise it is 0
    // centipawns, an even 0.5.
    return {SideScore{0, chess::MoveGen::inCheck(pos)}, std::nullopt};
}

int perMille(double x) {
    return int(std::lround(x * 1000));
}

}  // namespace

double expectedScore(const SideScore& score) {
    // A value of 0 means the side to move is already mated, so it must fall on the losing side of
    // the test.
    if (score.isMate)
        return score.value > 0 ? 1.0 : 0.0;
    return 1.0 / (1.0 + std::pow(10.0, -score.value / 400.0));
}

// From an even position, a move that leaves the opponent at +50 loses 0.5 - (1 - 0.5715) = 0.0715,
// just enough for an inaccuracy.
double expectedLoss(const SideScore& before, const SideScore& after) {
    // after is the opponent's score: the mover keeps the rest.
    return expectedScore(before) - (1.0 - expectedScore(after));
}

MoveQuality classifyMove(const SideScore& before, const SideScore& after, bool playedTheBest) {
    // The two scores come from separate searches that may disagree, so even the best move can show
    // a loss; it is exempt.
    if (playedTheBest)
        return MoveQuality::GOOD;
    const double loss = expectedLoss(before, after);
    return loss >= BLUNDER_LOSS      ? MoveQuality::BLUNDER
           : loss >= MISTAKE_LOSS    ? MoveQuality::MISTAKE
           : loss >= INACCURACY_LOSS ? MoveQuality::INACCURACY
                                     : MoveQuality::GOOD;
}

void GameReview::begin(const chess::GameRecord& r, int time) {
    // Stale results must go first: the resize below keeps whatever is left and adds empty slots
    // for the new moves.
    fit(r);
    const Position first = r.startPosition();
    if (positions.empty())
        start = first;
    moves.assign(r.moveList.begin(), r.moveList.end());
    positions.resize(moves.size() + 1);
    timeMs = time;
    running = !complete();
    Position last = first;
    for (const Move& m : moves)
        play(last, m);
    // Only the last position can lack legal moves, since a move was played from each of the
    // others. Its score is filled in here, so next does not hand it out.
    if (chess::legalMoves(last).empty())
        positions.back() = endOfGame(last);
}

void GameReview::fit(const chess::GameRecord& r) {
    if (positions.empty())
        return;
    // The reviewed moves must be a prefix of the record's. The size test comes before std::equal,
    // which would otherwise read past the end of the shorter moveList.
    const bool fits = r.startPosition() == start && moves.size() <= r.moveList.size() &&
                      std::equal(moves.begin(), moves.end(), r.moveList.begin());
    // A record that has only grown keeps the results, but the new moves stay uncovered until begin
    // is called again.
    if (!fits)
        clear();
    else if (moves.size() != r.moveList.size())
        running = false;
}

// Replays the game from the start on each call, so history holds the positions before the task's
// own and not that one itself. Nothing marks a task as handed out: until record fills its slot,
// the same one comes back.
std::optional<GameReview::Task> GameReview::next() const {
    Task task;
    task.pos = start;
    for (std::size_t i = 0; i < positions.size(); i++) {
        if (!positions[i]) {
            task.index = int(i);
            return task;
        }
        if (i < moves.size()) {
            task.history.push_back(task.pos);
            play(task.pos, moves[i]);
        }
    }
    return std::nullopt;
}

// Only the range of the index is checked, so the caller must make sure the result belongs to the
// present review.
void GameReview::record(int index, const ReviewedPosition& result) {
    if (index >= 0 && index < int(positions.size()))
        positions[index] = result;
    if (complete())
        running = false;
}

bool GameReview::complete() const {
    // Without a review, 0 of 0 would count as complete, hence the first test.
    return !positions.empty() && searched() == int(positions.size());
}

int GameReview::searched() const {
    int n = 0;
    for (const auto& p : positions)
        n += p.has_value();
    return n;
}

std::string GameReview::json() const {
    std::string scores = "[";
    std::string marks = "[";
    Position pos = start;
    for (std::size_t i = 0; i < positions.size(); i++) {
        if (i > 0)
            scores += ',';
        const std::optional<ReviewedPosition>& p = positions[i];
        if (!p) {
            scores += "null";
        } else {
            // From White's side, as the bar and the graph show it.
            const int sign = pos.whiteMove ? 1 : -1;
            // With Black to move at +100 centipawns, expectedScore gives 0.640, so w is 360 and cp
            // is -100. A mate in 0 has no sign to flip; there w tells who is mated, 0 for White
            // and 1000 for Black.
            const double white = pos.whiteMove ? expectedScore(p->score) : 1.0 - expectedScore(p->score);
            JsonObject s;
            s.add("w", perMille(white))
                .addRaw("score", JsonObject().add(p->score.isMate ? "mate" : "cp", p->score.value * sign).str());
            if (p->best)
                s.add("best", pgnSan(pos, *p->best)).add("bestUci", chess::UciMove::toString(*p->best));
            scores += s.str();
        }
        // No move was played from the last position, so neither moves[i] nor positions[i + 1]
        // exists for it.
        if (i >= moves.size())
            break;
        const std::optional<ReviewedPosition>& after = positions[i + 1];
        // A move can be judged once the positions on both sides of it have scores, so marks appear
        // while the review is still going on.
        if (p && after && p->best) {
            const MoveQuality q = classifyMove(p->score, after->score, p->best->equals(moves[i]));
            if (q != MoveQuality::GOOD) {
                // The opening bracket is one character; anything longer already holds an entry.
                if (marks.size() > 1)
                    marks += ',';
                marks += JsonObject()
                             .add("ply", int(i) + 1)
                             .add("quality", qualityName(q))
                             .add("loss", perMille(expectedLoss(p->score, after->score)))
                             .add("best", pgnSan(pos, *p->best))
                             .add("bestUci", chess::UciMove::toString(*p->best))
                             .str();
            }
        }
        // Played last, because the SAN and the side to move above need the position before the
        // move.
        play(pos, moves[i]);
    }
    JsonObject review;
    review.add("running", running)
        .add("searched", searched())
        .add("total", int(positions.size()))
        .add("complete", complete())
        .add("timeMs", timeMs)
        .addRaw("positions", scores + "]")
        .addRaw("marks", marks + "]");
    return review.str();
}

// Neither the start nor the moves are written; restore takes both from the game's record.
std::string GameReview::savedJson() const {
    // A position: null, or [score, is a mate, best move in coordinates or ""].
    std::string list = "[";
    for (const std::optional<ReviewedPosition>& p : positions) {
        if (list.size() > 1)
            list += ',';
        if (!p) {
            list += "null";
            continue;
        }
        list += '[';
        list += std::to_string(p->score.value);
        list += p->score.isMate ? ",true," : ",false,";
        list += jsonQuote(p->best ? chess::UciMove::toString(*p->best) : "");
        list += ']';
    }
    return JsonObject().add("timeMs", timeMs).addRaw("positions", list + "]").str();
}

bool GameReview::restore(const chess::GameRecord& r, const JsonValue& saved) {
    clear();
    const JsonValue* time = saved.get("timeMs");
    const JsonValue* list = saved.get("positions");
    // There is one position more than moves, so 41 entries need a record of at least 40 moves;
    // fewer entries cover just its beginning. Refusing an empty list also keeps size() - 1 below
    // from wrapping round.
    if (time == nullptr || !time->asInt() || list == nullptr || list->type != JsonValue::Type::ARRAY ||
        list->array.empty() || list->array.size() > r.moveList.size() + 1)
        return false;
    // Built aside and moved into place at the end, so that a failure halfway leaves the cleared
    // review.
    GameReview review;
    review.timeMs = *time->asInt();
    review.start = r.startPosition();
    review.moves.assign(r.moveList.begin(), r.moveList.begin() + std::ptrdiff_t(list->array.size() - 1));
    Position pos = review.start;
    for (std::size_t i = 0; i < list->array.size(); i++) {
        const JsonValue& v = list->array[i];
        std::optional<ReviewedPosition> p;
        if (v.type != JsonValue::Type::NUL) {
            if (v.type != JsonValue::Type::ARRAY || v.array.size() != 3 || !v.array[0].asInt() ||
                v.array[1].type != JsonValue::Type::BOOL || v.array[2].type != JsonValue::Type::STRING)
                return false;
            p = ReviewedPosition{SideScore{*v.array[0].asInt(), v.array[1].boolean}, std::nullopt};
            // The saved text is matched against the legal moves of the replayed position, so a
            // move that cannot be played here makes the whole restore fail.
            for (const Move& m : chess::legalMoves(pos))
                if (chess::UciMove::toString(m) == v.array[2].string)
                    p->best = m;
            if (!p->best && !v.array[2].string.empty())
                return false;
        }
        review.positions.push_back(p);
        if (i < review.moves.size())
            play(pos, review.moves[i]);
    }
    *this = std::move(review);
    return true;
}

}  // namespace gui
