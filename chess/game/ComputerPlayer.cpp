#include "chess/game/ComputerPlayer.h"

#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"

namespace chess {

ComputerPlayer::ComputerPlayer(std::ostream& out, bool verboseBook) : book(verboseBook), out(out) {}

void ComputerPlayer::timeLimit(int minTimeLimit, int maxTimeLimit) {
    minTimeMillis = minTimeLimit;
    maxTimeMillis = maxTimeLimit;
    std::lock_guard<std::mutex> lock(searchMutex);
    if (currentSearch != nullptr)
        currentSearch->timeLimit(minTimeLimit, maxTimeLimit);
}

void ComputerPlayer::stopSearch() {
    std::lock_guard<std::mutex> lock(searchMutex);
    if (currentSearch != nullptr)
        currentSearch->timeLimit(0, 0);
}

void ComputerPlayer::setCurrentSearch(Search* sc) {
    std::lock_guard<std::mutex> lock(searchMutex);
    currentSearch = sc;
}

MoveList ComputerPlayer::orderedLegalMoves(Search& sc, const Position& pos) {
    Position p(pos);
    MoveList moves = sc.moveGen.legalMoves(p);
    sc.scoreMoveList(moves, false, 0);
    return moves;
}

std::string ComputerPlayer::getCommand(Position pos, bool, const std::vector<Position>& history) {
    // 1-5. Keys of the history, a fresh search, the ordered legal moves.
    std::vector<std::int64_t> posHashList;
    posHashList.reserve(history.size() + 1);
    for (const Position& p : history)
        posHashList.push_back(p.zobristHash());
    tt.nextGeneration();
    Search sc(pos, posHashList, tt);
    MoveList moves = orderedLegalMoves(sc, pos);
    if (moves.empty())
        return "swap";

    // 6. The book answers without a search.
    if (bookEnabled) {
        if (std::optional<Move> bookMove = book.getBookMove(pos)) {
            out << "Book moves: " << book.getAllBookMoves(pos) << "\n" << std::flush;
            return TextIO::moveToString(pos, *bookMove, false);
        }
    }

    // 7-9. Search.
    sc.setListener(listener);
    sc.setVerboseOutput(out);
    setCurrentSearch(&sc);
    Move bestMove;
    try {
        bestMove = sc.iterativeDeepening(moves, minTimeMillis, maxTimeMillis, maxDepth, maxNodes, verbose);
    } catch (...) {
        setCurrentSearch(nullptr);
        throw;
    }
    setCurrentSearch(nullptr);
    const std::string moveText = TextIO::moveToString(pos, bestMove, false);

    // 10. Not better than equal: claim a draw when one is there.
    if (bestMove.score > 0)
        return moveText;
    if (Search::canClaimDraw50(pos))
        return "draw 50";
    if (Search::canClaimDrawRep(pos, posHashList, int(posHashList.size())))
        return "draw rep";
    posHashList.push_back(pos.zobristHash());
    UndoInfo ui;
    pos.makeMove(bestMove, ui);
    if (Search::canClaimDraw50(pos))
        return "draw 50 " + moveText;
    if (Search::canClaimDrawRep(pos, posHashList, int(posHashList.size())))
        return "draw rep " + moveText;
    return moveText;
}

Move ComputerPlayer::searchPosition(const Position& pos, int maxTimeMillis) {
    std::vector<std::int64_t> posHashList;
    tt.nextGeneration();
    Search sc(pos, posHashList, tt);
    MoveList moves = orderedLegalMoves(sc, pos);
    if (moves.empty())
        return Move();
    return sc.iterativeDeepening(moves, maxTimeMillis, maxTimeMillis, -1, -1, false);
}

}  // namespace chess
