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

ComputerPlayer::Decision ComputerPlayer::decide(Position pos, const std::vector<Position>& history) {
    // 1-5. Keys of the history, a fresh search, the ordered legal moves.
    std::vector<std::int64_t> posHashList;
    posHashList.reserve(history.size() + 1);
    for (const Position& p : history)
        posHashList.push_back(p.zobristHash());
    tt.nextGeneration();
    Search sc(pos, posHashList, tt);
    MoveList moves = orderedLegalMoves(sc, pos);
    if (moves.empty())
        return {};

    // 6. The book answers without a search.
    if (bookEnabled) {
        if (std::optional<Move> bookMove = book.getBookMove(pos)) {
            out << "Book moves: " << book.getAllBookMoves(pos) << "\n" << std::flush;
            return {bookMove, std::nullopt};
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

    // 10. Not better than equal: claim a draw when one is there.
    if (bestMove.score > 0)
        return {bestMove, std::nullopt};
    if (Search::canClaimDraw50(pos))
        return {std::nullopt, DrawRule::FIFTY};
    if (Search::canClaimDrawRep(pos, posHashList, int(posHashList.size())))
        return {std::nullopt, DrawRule::REPETITION};
    posHashList.push_back(pos.zobristHash());
    UndoInfo ui;
    pos.makeMove(bestMove, ui);
    if (Search::canClaimDraw50(pos))
        return {bestMove, DrawRule::FIFTY};
    if (Search::canClaimDrawRep(pos, posHashList, int(posHashList.size())))
        return {bestMove, DrawRule::REPETITION};
    return {bestMove, std::nullopt};
}

std::string ComputerPlayer::getCommand(Position pos, bool, const std::vector<Position>& history) {
    const Decision d = decide(pos, history);
    if (!d.move && !d.claim)
        return "swap";
    const std::string moveText = d.move ? TextIO::moveToString(pos, *d.move, false) : "";
    if (!d.claim)
        return moveText;
    const std::string claim = *d.claim == DrawRule::FIFTY ? "draw 50" : "draw rep";
    return d.move ? claim + " " + moveText : claim;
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
