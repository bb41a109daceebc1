/*
 * Keeps the state around one game record: whose turn it is, what the engine should search next,
 * and how moves, take-backs and clocks go together. play, humanMove and humanClaim each create a
 * MoveNote, whose destructor notes the mover and settles the clock once the record has changed.
 * Going back in a finished game parks its ending in heldEnding; goTo restores it at the last move,
 * while a new move or a take-back discards it. The names at the end serve the save format in both
 * directions.
 */
#include "gui/GuiGame.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"

namespace gui {

using chess::Move;
using GameState = chess::GameRecord::GameState;

// hardware_concurrency may return 0 when the number is unknown, so callers can count on at least
// 1.
int GuiGame::cores() {
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int GuiGame::defaultThreads() {
    return std::max(1, cores() / 2);
}

bool GuiGame::computerToMove() const {
    return computerSide != Side::NONE && (computerSide == Side::WHITE) == record.pos.whiteMove;
}

bool GuiGame::isAlive() {
    return record.getGameState() == GameState::ALIVE;
}

bool GuiGame::atEnd() const {
    return record.currentMove == int(record.moveList.size());
}

// Exact move text wins over a castling gesture, and both over the looser typed forms, so the text
// of a legal move keeps its meaning.
std::optional<Move> GuiGame::findMove(std::string_view text) {
    for (const Move& m : chess::legalMoves(record.pos))
        if (chess::UciMove::toString(m) == text)
            return m;
    for (const CastleGesture& g : castleGestures())
        if (g.text == text)
            return g.move;
    // Typed by a person: SAN and the other forms the text mode reads.
    return chess::TextIO::stringToMove(record.pos, std::string(text));
}

// Lets castling be given by the king's square and a second one: the rook's, the king's real
// target, or two squares towards the rook. Text that is already a legal move or an earlier gesture
// is left out, so each text means one move.
std::vector<GuiGame::CastleGesture> GuiGame::castleGestures() {
    const chess::Position& pos = record.pos;
    const chess::MoveList legal = chess::legalMoves(pos);
    std::vector<std::string> taken;
    for (const Move& m : legal)
        taken.push_back(chess::UciMove::toString(m));
    std::vector<CastleGesture> gestures;
    for (const Move& m : legal) {
        const int r = pos.castleOf(m);
        if (r < 0)
            continue;
        const chess::Castling::Wing& w = pos.castling.wing(r);
        const int towards = w.rookFrom > w.kingFrom ? 2 : -2;
        for (const int to : {int(w.rookFrom), int(w.kingTo), w.kingFrom + towards}) {
            // Squares of one rank share the value of sq >> 3. A king on 6 with its rook to the
            // right gives 8, whose rank is 1 and not 0, so it is dropped.
            if (to >> 3 != w.kingFrom >> 3 || to == w.kingFrom)
                continue;
            const std::string text = chess::TextIO::squareToString(w.kingFrom) + chess::TextIO::squareToString(to);
            if (std::find(taken.begin(), taken.end(), text) == taken.end()) {
                taken.push_back(text);
                gestures.push_back({text, m});
            }
        }
    }
    return gestures;
}

// The order is the priority: hint, running review, the computer's move, analysis. The review is
// tested before the second isAlive, so it also runs on a finished game. midRecord lets the
// computer move although later moves are still in the list.
GuiGame::Due GuiGame::searchDue(bool midRecord) {
    if (hintWanted && isAlive())
        return Due::HINT;
    if (review.running)
        return Due::REVIEW;
    if (!isAlive())
        return Due::NOTHING;
    if (computerToMove() && (atEnd() || midRecord))
        return Due::MOVE;
    if (analyzing && computerSide == Side::NONE)
        return Due::ANALYSIS;
    return Due::NOTHING;
}

// A hint counts while its generation matches, so a change of generation retires it without
// clearing it.
std::optional<Move> GuiGame::currentHint() const {
    return hintGeneration == generation ? hint : std::nullopt;
}

namespace {

/** Notes who played the move the record got, if it got one, and charges the mover's clock. */
class MoveNote {
public:
    // Must be created before the record changes: plyBefore shows the destructor whether a move was
    // made.
    MoveNote(GuiGame& game, GuiGame::Mover mover, std::int64_t now) : game(game), mover(mover), now(now) {
        plyBefore = game.record.currentMove;
        game.heldEnding.reset();
    }
    // Runs after the record has been changed. Going from ply 2 to 3, movers is cut or filled to 2
    // entries and the new one becomes the third, which drops the notes of moves taken back.
    // whiteMove already names the opponent's turn, hence the negation for the increment. A refused
    // move adds no mover, but the clock is settled either way.
    ~MoveNote() {
        const int ply = game.record.currentMove;
        if (ply > plyBefore) {
            game.movers.resize(ply - 1);
            game.movers.push_back(mover);
            if (game.timed()) {
                game.clock.stop(now);
                game.clock.addIncrement(!game.record.pos.whiteMove);
            }
        }
        game.settleClock(now);
    }
    MoveNote(const MoveNote&) = delete;
    MoveNote& operator=(const MoveNote&) = delete;

private:
    GuiGame& game;
    GuiGame::Mover mover;
    std::int64_t now;
    int plyBefore;
};

}  // namespace

void GuiGame::play(const chess::ComputerPlayer::Decision& decision, std::optional<int> elo, std::int64_t now) {
    MoveNote note(*this, {true, elo}, now);
    if (decision.claim)
        record.claimDraw({*decision.claim, decision.move});
    else if (decision.move)
        record.playMove(*decision.move);
}

bool GuiGame::humanMove(const Move& m, bool offerDraw, std::int64_t now) {
    MoveNote note(*this, {}, now);
    return offerDraw ? record.offerDraw(m) : record.playMove(m);
}

void GuiGame::humanClaim(const chess::DrawClaim& claim, std::int64_t now) {
    MoveNote note(*this, {}, now);
    record.claimDraw(claim);
}

void GuiGame::settleClock(std::int64_t now) {
    if (!timed())
        return;
    // White's first move takes no time; looking at an earlier move stops the clocks.
    if (isAlive() && atEnd() && record.currentMove > 0)
        clock.start(record.pos.whiteMove, now);
    else
        clock.stop(now);
}

bool GuiGame::settleFlag(std::int64_t now) {
    const std::optional<bool> flagged = timed() ? clock.flagged(now) : std::nullopt;
    if (!flagged)
        return false;
    clock.stop(now);
    record.timeOut(*flagged);
    return true;
}

// Works on a copy, so the shown position stays. A held ending is put back on it, since redoing
// moves cannot tell a resignation.
GuiGame::GameState GuiGame::finalState() const {
    chess::GameRecord end = record;
    while (end.redoMove()) {
    }
    if (heldEnding) {
        end.drawState = heldEnding->draw;
        end.resignState = heldEnding->resign;
    }
    return end.getGameState();
}

// Ply 0 belongs to the side that starts: if that is Black, Black gets the even plies. A side
// without moves that the computer holds gets one entry at the present elo, so it has a name and
// rating before it moves.
std::vector<GuiGame::Mover> GuiGame::moversOf(bool white) const {
    const bool startWhite = record.startPosition().whiteMove;
    std::vector<Mover> side;
    for (std::size_t ply = 0; ply < movers.size() && ply < record.moveList.size(); ply++)
        if ((ply % 2 == 0) == (startWhite == white))
            side.push_back(movers[ply]);
    if (side.empty() && computerSide == (white ? Side::WHITE : Side::BLACK))
        side.push_back({true, elo});
    return side;
}

std::string GuiGame::playerName(bool white) const {
    bool human = false, computer = false;
    for (const Mover& m : moversOf(white))
        (m.computer ? computer : human) = true;
    const std::string engine = chess::ComputerPlayer::engineName;
    return human && computer ? "Human and " + engine : computer ? engine : "Human";
}

// 1500 for each move gives 1500; 1500 and 1800, or a human's move among them, give nothing.
std::optional<int> GuiGame::playerElo(bool white) const {
    const std::vector<Mover> side = moversOf(white);
    if (side.empty())
        return std::nullopt;
    for (const Mover& m : side)
        if (!m.computer || m.elo != side.front().elo)
            return std::nullopt;  // no one rating fits the side
    return side.front().elo;
}

bool GuiGame::computerAt(int ply) const {
    const bool white = (ply % 2 == 0) == record.startPosition().whiteMove;
    return computerSide != Side::NONE && (computerSide == Side::WHITE) == white;
}

// Counts first and undoes afterwards, so false leaves the position as it was. With White to start
// and the computer White, ply 3 goes back two plies to 1; from ply 1 the count would pass the
// start, and nothing is undone.
bool GuiGame::undoToHumansTurn() {
    // Never into the computer's turn. A take-back reopens an ended game.
    heldEnding.reset();
    int plies = 1;
    while (record.currentMove - plies >= 0 && computerAt(record.currentMove - plies))
        plies++;
    if (record.currentMove - plies < 0)
        return false;
    for (int i = 0; i < plies; i++)
        record.undoMove();
    return true;
}

// With White to start, the computer Black and four moves listed, ply 0 goes on to 2, as ply 1 is
// the computer's turn.
void GuiGame::redoToHumansTurn() {
    int ply = record.currentMove;
    do
        ply++;
    while (ply < int(record.moveList.size()) && computerAt(ply));
    goTo(ply);
}

// The ending is noted before the first undo, while the record still stands at its end. ply must
// lie between 0 and the length of the move list, as the loops stop on reaching it.
void GuiGame::goTo(int ply) {
    if (atEnd() && ply < record.currentMove && record.getGameState() != GameState::ALIVE)
        heldEnding = Ending{record.drawState, record.resignState};
    while (record.currentMove > ply)
        record.undoMove();
    while (record.currentMove < ply)
        record.redoMove();
    if (atEnd() && heldEnding) {
        record.drawState = heldEnding->draw;
        record.resignState = heldEnding->resign;
        heldEnding.reset();
    }
}

// Against the computer the human's side resigns, whoever is to move.
void GuiGame::resignForHuman() {
    if (computerSide == Side::NONE)
        record.resign();
    else if (isAlive())  // the computer's answer may have ended it meanwhile
        record.resignState = computerSide == Side::BLACK ? GameState::RESIGN_WHITE : GameState::RESIGN_BLACK;
}

void GuiGame::humanTakesTheMove() {
    if (computerToMove())
        swapSides();
}

void GuiGame::swapSides() {
    if (computerSide != Side::NONE)
        computerSide = computerSide == Side::WHITE ? Side::BLACK : Side::WHITE;
}

namespace {

// These texts are written into saves and read back, so changing one makes earlier saves that hold
// it fail to load.
constexpr std::pair<GameState, const char*> stateNames[] = {
    {GameState::ALIVE, "alive"},
    {GameState::WHITE_MATE, "white_mate"},
    {GameState::BLACK_MATE, "black_mate"},
    {GameState::WHITE_STALEMATE, "white_stalemate"},
    {GameState::BLACK_STALEMATE, "black_stalemate"},
    {GameState::DRAW_REP, "draw_rep"},
    {GameState::DRAW_50, "draw_50"},
    {GameState::DRAW_NO_MATE, "draw_no_mate"},
    {GameState::DRAW_AGREE, "draw_agree"},
    {GameState::RESIGN_WHITE, "resign_white"},
    {GameState::RESIGN_BLACK, "resign_black"},
    {GameState::TIME_WHITE, "time_white"},
    {GameState::TIME_BLACK, "time_black"},
    {GameState::DRAW_TIME, "draw_time"},
};

}  // namespace

const char* sideName(GuiGame::Side side) {
    return side == GuiGame::Side::WHITE ? "white" : side == GuiGame::Side::BLACK ? "black" : "none";
}

std::optional<GuiGame::Side> sideNamed(std::string_view name) {
    for (const GuiGame::Side side : {GuiGame::Side::WHITE, GuiGame::Side::BLACK, GuiGame::Side::NONE})
        if (name == sideName(side))
            return side;
    return std::nullopt;
}

const char* gameStateName(GameState state) {
    for (const auto& [s, name] : stateNames)
        if (s == state)
            return name;
    return "alive";
}

std::optional<GameState> gameStateNamed(std::string_view name) {
    for (const auto& [s, n] : stateNames)
        if (n == name)
            return s;
    return std::nullopt;
}

}  // namespace gui
