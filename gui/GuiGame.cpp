#include "gui/GuiGame.h"

#include <algorithm>
#include <thread>

#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"

namespace gui {

using chess::Move;
using GameState = chess::GameRecord::GameState;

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

std::optional<Move> GuiGame::currentHint() const {
    return hintGeneration == generation ? hint : std::nullopt;
}

void GuiGame::play(const chess::ComputerPlayer::Decision& decision) {
    if (decision.claim)
        record.claimDraw({*decision.claim, decision.move});
    else if (decision.move)
        record.playMove(*decision.move);
}

bool GuiGame::undoToHumansTurn() {
    // Never into the computer's turn.
    const bool startWhite = record.startPosition().whiteMove;
    auto computerAt = [&](int ply) {
        const bool white = (ply % 2 == 0) == startWhite;
        return computerSide != Side::NONE && (computerSide == Side::WHITE) == white;
    };
    int plies = 1;
    while (record.currentMove - plies >= 0 && computerAt(record.currentMove - plies))
        plies++;
    if (record.currentMove - plies < 0)
        return false;
    for (int i = 0; i < plies; i++)
        record.undoMove();
    return true;
}

void GuiGame::redoToHumansTurn() {
    do
        record.redoMove();
    while (computerToMove() && !atEnd());
}

void GuiGame::goTo(int ply) {
    while (record.currentMove > ply)
        record.undoMove();
    while (record.currentMove < ply)
        record.redoMove();
}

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

}  // namespace gui
