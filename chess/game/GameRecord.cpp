/*
 * Plays one game as a move list with a cursor: the first currentMove entries led to pos, and those
 * behind it are kept for redo. The move, undo and draw offer lists run in step, one entry per
 * move, and going back means unmaking moves strictly last to first with the stored undo data. The
 * end of the game is worked out on demand by getGameState() from the board and two remembered
 * states. The methods that play, claim, resign or flag ask it first, so they leave a finished game
 * alone.
 */
#include "chess/game/GameRecord.h"

#include <algorithm>

#include "chess/board/LegalMoves.h"
#include "chess/board/MoveGen.h"
#include "chess/board/Piece.h"
#include "chess/board/StringFormat.h"
#include "chess/board/TextIO.h"

namespace chess {

GameRecord::GameRecord() {
    newGame();
}

void GameRecord::newGame() {
    moveList.clear();
    uiInfoList.clear();
    drawOfferList.clear();
    currentMove = 0;
    pendingDrawOffer = false;
    drawState = GameState::ALIVE;
    resignState = GameState::ALIVE;
    pos = TextIO::readFEN(TextIO::startPosFEN);
}

void GameRecord::setPos(const Position& newPos) {
    newGame();
    pos = newPos;
}

bool GameRecord::undoMove() {
    if (currentMove <= 0)
        return false;
    pos.unMakeMove(moveList[currentMove - 1], uiInfoList[currentMove - 1]);
    currentMove--;
    pendingDrawOffer = false;
    // A resignation, a fallen flag and an agreed or claimed draw belong to the position left
    // behind, so taking a move back lets the game go on.
    drawState = GameState::ALIVE;
    resignState = GameState::ALIVE;
    return true;
}

bool GameRecord::redoMove() {
    if (currentMove >= int(moveList.size()))
        return false;
    pos.makeMove(moveList[currentMove], uiInfoList[currentMove]);
    currentMove++;
    pendingDrawOffer = false;
    return true;
}

void GameRecord::resign() {
    if (getGameState() == GameState::ALIVE)
        resignState = pos.whiteMove ? GameState::RESIGN_WHITE : GameState::RESIGN_BLACK;
}

void GameRecord::timeOut(bool white) {
    if (getGameState() != GameState::ALIVE)
        return;
    // Counts the other side's pieces, as far as one minor piece or more matters. If White's time
    // runs out, a black king with one knight gives 1 and a draw; with bishop and knight it gives 2
    // and White loses.
    int minors = 0;
    for (int sq = 0; sq < 64; sq++) {
        const int p = pos.squares[sq];
        if (p == Piece::EMPTY || Piece::isWhite(p) == white || p == Piece::WKING || p == Piece::BKING)
            continue;
        if (p == Piece::WKNIGHT || p == Piece::BKNIGHT || p == Piece::WBISHOP || p == Piece::BBISHOP)
            minors++;
        else
            minors = 2;  // a pawn, rook or queen can mate
    }
    // Kept with the resignation: a game ended by a side's act or its clock, undone with the move.
    resignState = minors <= 1 ? GameState::DRAW_TIME : white ? GameState::TIME_WHITE : GameState::TIME_BLACK;
}

bool GameRecord::playMove(const Move& m) {
    if (getGameState() != GameState::ALIVE || !isLegal(pos, m))
        return false;
    UndoInfo ui;
    pos.makeMove(m, ui);
    // A new move replaces the moves that were taken back.
    moveList.resize(currentMove);
    uiInfoList.resize(currentMove);
    drawOfferList.resize(currentMove);
    moveList.push_back(m);
    uiInfoList.push_back(ui);
    drawOfferList.push_back(pendingDrawOffer);
    pendingDrawOffer = false;
    currentMove++;
    return true;
}

bool GameRecord::offerDraw(const Move& m) {
    // An offer comes with a legal move or not at all: a refused one must not ride on the next move.
    if (getGameState() != GameState::ALIVE || !isLegal(pos, m))
        return false;
    pendingDrawOffer = true;
    return playMove(m);
}

bool GameRecord::claimDraw(const DrawClaim& claim) {
    if (getGameState() != GameState::ALIVE || (claim.move && !isLegal(pos, *claim.move)))
        return false;
    // Decided before anything is played: a claim that holds ends the game with its move left off
    // the record.
    if (claimHolds(claim)) {
        drawState = claim.rule == DrawRule::REPETITION ? GameState::DRAW_REP : GameState::DRAW_50;
        return true;
    }
    // A claim that does not hold is an offer, made with the move if there is one.
    pendingDrawOffer = true;
    // The result needs no check, as legality and a live game were tested above. Without a move the
    // offer stays pending and goes with the next playMove(), unless an undo, a redo or a new game
    // clears it first.
    if (claim.move)
        playMove(*claim.move);
    return true;
}

bool GameRecord::acceptDraw() {
    if (!haveDrawOffer())
        return false;
    drawState = GameState::DRAW_AGREE;
    return true;
}

bool GameRecord::claimHolds(const DrawClaim& claim) const {
    Position claimed(pos);
    if (claim.move) {
        UndoInfo ui;
        claimed.makeMove(*claim.move, ui);
    }
    if (claim.rule == DrawRule::FIFTY)
        return claimed.halfMoveClock >= 100;
    // Every position of the record counts, back to its start, and the claimed one after a move.
    int repetitions = claim.move ? 1 : 0;
    // Walks back on a copy. With a claimed move, the position it leads to is not on the record and
    // counts as the first, so two earlier matches make three; without one, the first round of the
    // loop counts the current position itself.
    Position p(pos);
    for (int i = currentMove;; i--) {
        if (p.drawRuleEquals(claimed))
            repetitions++;
        if (i == 0)
            break;
        p.unMakeMove(moveList[i - 1], uiInfoList[i - 1]);
    }
    return repetitions >= 3;
}

GameRecord::GameState GameRecord::getGameState() {
    // What stands on the board comes first: when a mating move carried a draw offer and the offer
    // is accepted, the game is still a mate. After that a resignation or fallen flag outranks a
    // draw.
    if (legalMoves(pos).empty()) {
        if (MoveGen::inCheck(pos))
            return pos.whiteMove ? GameState::BLACK_MATE : GameState::WHITE_MATE;
        return pos.whiteMove ? GameState::WHITE_STALEMATE : GameState::BLACK_STALEMATE;
    }
    if (insufficientMaterial())
        return GameState::DRAW_NO_MATE;
    if (resignState != GameState::ALIVE)
        return resignState;
    return drawState;
}

std::string GameRecord::gameStateMessage(GameState state) {
    switch (state) {
    case GameState::ALIVE: return "";
    case GameState::WHITE_MATE: return "Game over, white mates!";
    case GameState::BLACK_MATE: return "Game over, black mates!";
    case GameState::WHITE_STALEMATE:
    case GameState::BLACK_STALEMATE: return "Game over, draw by stalemate!";
    case GameState::DRAW_REP: return "Game over, draw by repetition!";
    case GameState::DRAW_50: return "Game over, draw by 50 move rule!";
    case GameState::DRAW_NO_MATE: return "Game over, draw by impossibility of mate!";
    case GameState::DRAW_AGREE: return "Game over, draw by agreement!";
    case GameState::RESIGN_WHITE: return "Game over, white resigns!";
    case GameState::RESIGN_BLACK: return "Game over, black resigns!";
    case GameState::TIME_WHITE: return "Game over, white loses on time!";
    case GameState::TIME_BLACK: return "Game over, black loses on time!";
    case GameState::DRAW_TIME: return "Game over, draw: time out, but no mating material!";
    }
    return "";
}

std::string GameRecord::resultToken(GameState state) {
    switch (state) {
    case GameState::ALIVE: return "";
    case GameState::WHITE_MATE:
    case GameState::RESIGN_BLACK:
    case GameState::TIME_BLACK: return "1-0";
    case GameState::BLACK_MATE:
    case GameState::RESIGN_WHITE:
    case GameState::TIME_WHITE: return "0-1";
    // All that is neither running nor won counts as a draw, so a new decisive state needs its own
    // case above.
    default: return "1/2-1/2";
    }
}

std::string GameRecord::getGameStateString() {
    return gameStateMessage(getGameState());
}

bool GameRecord::insufficientMaterial() const {
    int minors = 0;
    bool knight = false;
    bool darkBishop = false;
    bool lightBishop = false;
    for (int sq = 0; sq < 64; sq++) {
        switch (pos.squares[sq]) {
        case Piece::WQUEEN:
        case Piece::BQUEEN:
        case Piece::WROOK:
        case Piece::BROOK:
        case Piece::WPAWN:
        case Piece::BPAWN: return false;
        case Piece::WKNIGHT:
        case Piece::BKNIGHT:
            minors++;
            knight = true;
            break;
        case Piece::WBISHOP:
        case Piece::BBISHOP:
            minors++;
            if (Position::darkSquare(Position::getX(sq), Position::getY(sq)))
                darkBishop = true;
            else
                lightBishop = true;
            break;
        default: break;
        }
    }
    // minors counts both sides together: knight against knight gives 2 and the game goes on.
    if (minors <= 1)
        return true;
    if (knight)
        return false;
    // Bishops that all stand on squares of one colour can never attack a square of the other, so
    // any number of them still cannot mate; with both colours present, mate is possible.
    return !(darkBishop && lightBishop);
}

Position GameRecord::startPosition() const {
    Position p(pos);
    for (int i = currentMove - 1; i >= 0; i--)
        p.unMakeMove(moveList[i], uiInfoList[i]);
    return p;
}

std::string GameRecord::getMoveListString() {
    Position p = startPosition();
    std::string ret;
    std::string whiteText;
    std::string blackText;
    for (int i = 0; i < currentMove; i++) {
        const Move& m = moveList[i];
        std::string s = TextIO::moveToString(p, m, false);
        if (drawOfferList[i])
            s += " (d)";
        if (p.whiteMove) {
            whiteText = s;
        } else {
            blackText = s;
            // White's text is empty here only when the record starts with Black to move; that
            // first line then shows "..." for White.
            if (whiteText.empty())
                whiteText = "...";
            ret += strFormat("%3d.  %-10s %-10s\n", p.fullMoveCounter, whiteText.c_str(), blackText.c_str());
            whiteText.clear();
            blackText.clear();
        }
        UndoInfo ui;
        p.makeMove(m, ui);
    }
    if (!whiteText.empty() || !blackText.empty()) {
        if (whiteText.empty())
            whiteText = "...";
        ret += strFormat("%3d.  %-8s %-8s\n", p.fullMoveCounter, whiteText.c_str(), blackText.c_str());
    }
    const std::string result = resultToken(getGameState());
    if (!result.empty())
        ret += result + "\n";
    return ret;
}

bool GameRecord::haveDrawOffer() const {
    return currentMove > 0 && drawOfferList[currentMove - 1];
}

std::optional<Move> GameRecord::getLastMove() const {
    if (currentMove <= 0)
        return std::nullopt;
    return moveList[currentMove - 1];
}

std::vector<Position> GameRecord::getHistory() const {
    std::vector<Position> ret;
    Position p(pos);
    // The position reached by the last irreversible move has clock 0 and is still taken, then the
    // walk ends: a clock of 3 gives the positions with 2, 1 and 0, turned round afterwards. A
    // record set up with a higher clock than it has moves ends at its own start.
    for (int n = currentMove; n > 0 && p.halfMoveClock != 0;) {
        n--;
        p.unMakeMove(moveList[n], uiInfoList[n]);
        ret.push_back(p);
    }
    std::reverse(ret.begin(), ret.end());
    return ret;
}

}  // namespace chess
