#include "chess/game/ComputerPlayer.h"

#include "chess/board/LegalMoves.h"
#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"
#include "chess/engine/Search.h"

namespace chess {

ComputerPlayer::ComputerPlayer(std::ostream& out, bool verboseBook) : book(verboseBook), out(out) {}

void ComputerPlayer::timeLimit(int minTimeLimit, int maxTimeLimit) {
    minTimeMillis = minTimeLimit;
    maxTimeMillis = maxTimeLimit;
    engine.setTimeLimits(minTimeLimit, maxTimeLimit);
}

void ComputerPlayer::stopSearch() {
    engine.stop();
}

Engine::Job ComputerPlayer::newJob(const Position& pos) {
    engine.table().nextGeneration();
    Engine::Job job;
    job.pos = pos;
    job.rootMoves = legalMoves(job.pos);
    job.orderRootMoves = true;
    return job;
}

std::string ComputerPlayer::getCommand(Position pos, bool, const std::vector<Position>& history) {
    // 1-5. A new generation of the table, the legal moves, the keys of the history.
    Engine::Job job = newJob(pos);
    if (job.rootMoves.empty())
        return "swap";
    std::vector<std::int64_t> posHashList;
    posHashList.reserve(history.size() + 1);
    for (const Position& p : history)
        posHashList.push_back(p.zobristHash());

    // 6. The book answers without a search.
    if (bookEnabled) {
        if (std::optional<Move> bookMove = book.getBookMove(pos)) {
            out << "Book moves: " << book.getAllBookMoves(pos) << "\n" << std::flush;
            return TextIO::moveToString(pos, *bookMove, false);
        }
    }

    // 7-9. Search.
    job.posHashList = posHashList;
    job.limits = {minTimeMillis, maxTimeMillis, maxDepth, maxNodes, SearchLimits::NONE};
    job.verbose = verbose;
    job.verboseOut = &out;
    const Move bestMove = *engine.run(std::move(job), callbacks).best;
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
    Engine::Job job = newJob(pos);
    if (job.rootMoves.empty())
        return Move();
    job.limits = SearchLimits::time(maxTimeMillis, maxTimeMillis);
    return *engine.run(std::move(job)).best;
}

}  // namespace chess
