/*
 * Turns a game's end state into PGN words and back, with one table serving both directions.
 * Writing looks a state up to get its comment; reading matches the comment, then the Termination
 * tag, and restoreEnding puts the answer in the record once its moves are played.
 */
#include "gui/PgnEnding.h"

#include "chess/board/StringUtil.h"

namespace gui {

using GameState = chess::GameRecord::GameState;

namespace {

constexpr const char* TIME_FORFEIT = "time forfeit";

/** The ends the board does not show, each with the words that name it. */
struct OffBoard {
    GameState state;
    const char* comment;
};

// Both directions use these words, so after a change of wording the comments of games written with
// the old one no longer match.
constexpr OffBoard offBoard[] = {
    {GameState::RESIGN_WHITE, "White resigns"},
    {GameState::RESIGN_BLACK, "Black resigns"},
    {GameState::DRAW_AGREE, "Draw by agreement"},
    {GameState::DRAW_REP, "Draw claimed by threefold repetition"},
    {GameState::DRAW_50, "Draw claimed by the fifty-move rule"},
    {GameState::TIME_WHITE, "White loses on time"},
    {GameState::TIME_BLACK, "Black loses on time"},
    {GameState::DRAW_TIME, "Draw: time out, but no mating material"},
};

bool onTime(GameState state) {
    return state == GameState::TIME_WHITE || state == GameState::TIME_BLACK || state == GameState::DRAW_TIME;
}

bool sameWords(const std::string& a, const std::string& b) {
    return chess::toLower(a) == chess::toLower(b);
}

}  // namespace

PgnEnding pgnEnding(GameState state) {
    if (state == GameState::ALIVE)
        return {"unterminated", ""};
    for (const OffBoard& o : offBoard)
        if (o.state == state)
            return {onTime(state) ? TIME_FORFEIT : "normal", o.comment};
    return {"normal", ""};
}

std::optional<GameState> statedEnding(const PgnGame& game) {
    // The words count only beside the result they imply: "White resigns" with 1-0 is passed over,
    // and the tag is tried next.
    for (const OffBoard& o : offBoard)
        if (sameWords(game.endComment, o.comment) && chess::GameRecord::resultToken(o.state) == game.result)
            return o.state;
    // Other programs write the tag alone, capitalised or not.
    if (!sameWords(tagValue(game.tags, "Termination").value_or(""), TIME_FORFEIT))
        return std::nullopt;
    // The tag does not say whose time ran out, so the result decides: the side that lost is the
    // one that overstepped.
    if (game.result == "1-0")
        return GameState::TIME_BLACK;
    if (game.result == "0-1")
        return GameState::TIME_WHITE;
    if (game.result == "1/2-1/2")
        return GameState::DRAW_TIME;
    return std::nullopt;
}

void restoreEnding(chess::GameRecord& record, const PgnGame& game) {
    // An end reached by playing the moves stands, and "*" leaves the game open.
    if (record.getGameState() != GameState::ALIVE || game.result == "*")
        return;
    // Any result other than 1-0 and 0-1 falls through to the agreed draw.
    const GameState state = statedEnding(game).value_or(game.result == "1-0"   ? GameState::RESIGN_BLACK
                                                        : game.result == "0-1" ? GameState::RESIGN_WHITE
                                                                               : GameState::DRAW_AGREE);
    // Where the record itself keeps each: a flag's fall with the resignations, as timeOut does.
    const bool draw = state == GameState::DRAW_AGREE || state == GameState::DRAW_REP || state == GameState::DRAW_50;
    (draw ? record.drawState : record.resignState) = state;
}

}  // namespace gui
