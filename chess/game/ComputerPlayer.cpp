/*
 * Plays for the computer in a text game: takes a move from the book or a search, and settles
 * whether to claim a draw with it. turnJob gathers what the engine needs, the engine produces a
 * result, and decision turns that into a move, a claim or both. decide waits for the result, while
 * startDecision leaves the last steps to a callback. Both take what they still need out of the job
 * before moving it into the engine.
 */
#include "chess/game/ComputerPlayer.h"

#include <algorithm>

#include "chess/board/LegalMoves.h"
#include "chess/board/StringFormat.h"
#include "chess/board/TextIO.h"
#include "chess/board/UndoInfo.h"
#include "chess/engine/Search.h"

namespace chess {

ComputerPlayer::ComputerPlayer(std::ostream& out, bool verboseBook) : book(verboseBook), out(out) {}

// Kept for the jobs still to be built, and passed to the engine as well.
void ComputerPlayer::timeLimit(int minTimeLimit, int maxTimeLimit) {
    minTimeMillis = minTimeLimit;
    maxTimeMillis = maxTimeLimit;
    engine.setTimeLimits(minTimeLimit, maxTimeLimit);
}

void ComputerPlayer::stopSearch() {
    engine.stop();
}

// Advancing the generation makes entries of earlier searches the first to be overwritten, whatever
// their depth. The root moves may come back empty, which callers check.
Engine::Job ComputerPlayer::newJob(const Position& pos) {
    engine.table().nextGeneration();
    Engine::Job job;
    job.pos = pos;
    job.rootMoves = legalMoves(job.pos);
    job.orderRootMoves = true;
    return job;
}

Engine::Job ComputerPlayer::turnJob(const Position& pos, const std::vector<Position>& history) {
    // 1-5. A new generation of the table, the legal moves, the keys of the history.
    Engine::Job job = newJob(pos);
    // Mate or stalemate: neither the book nor the limits matter.
    if (job.rootMoves.empty())
        return job;
    job.posHashList.reserve(history.size() + 1);
    for (const Position& p : history)
        job.posHashList.push_back(p.zobristHash());

    // 6. The book answers without a search.
    if (bookEnabled) {
        if (std::optional<Move> bookMove = book.getBookMove(pos)) {
            out << "Book moves: " << book.getAllBookMoves(pos) << "\n" << std::flush;
            // A set answer marks the job as a book move: callers read it to skip the printed lines
            // and the draw claims.
            job.answer = bookMove;
            return job;
        }
    }

    // 7-8. The search's limits.
    job.limits = {minTimeMillis, maxTimeMillis, maxDepth, maxNodes, SearchLimits::NONE};
    job.verbose = verbose;
    job.verboseOut = &out;
    return job;
}

// Looks first for a draw that already stands, which is claimed without a move, then for one that
// the best move brings about, which is claimed together with it. The position and keys are taken
// by value because the move is tried out on them.
ComputerPlayer::Decision ComputerPlayer::decision(Position pos, std::vector<std::int64_t> posHashList,
                                                  const Engine::Result& result, bool fromBook) {
    if (!result.best)
        return {};
    const Move bestMove = *result.best;
    // 10. Not better than equal: claim a draw when one is there.
    if (fromBook || bestMove.score > 0)
        return {bestMove, std::nullopt};
    if (Search::canClaimDraw50(pos))
        return {std::nullopt, DrawRule::FIFTY};
    if (Search::canClaimDrawRep(pos, posHashList, int(posHashList.size())))
        return {std::nullopt, DrawRule::REPETITION};
    // The current position joins the earlier keys before the move is made, so that the repetition
    // test sees the full history of the position after it.
    posHashList.push_back(pos.zobristHash());
    UndoInfo ui;
    pos.makeMove(bestMove, ui);
    if (Search::canClaimDraw50(pos))
        return {bestMove, DrawRule::FIFTY};
    if (Search::canClaimDrawRep(pos, posHashList, int(posHashList.size())))
        return {bestMove, DrawRule::REPETITION};
    return {bestMove, std::nullopt};
}

// Zero turns the printing off: for a quiet job, a book answer or a single line.
std::size_t ComputerPlayer::shownLines(const Engine::Job& job) const {
    const int asked = engine.settings().multiPv;
    return job.verbose && !job.answer && asked > 1 ? std::size_t(asked) : 0;
}

void ComputerPlayer::printLines(const Position& pos, const Engine::Result& result, std::size_t count) {
    // Scores are for the side to move and are printed from White's view: 150 with Black to move
    // becomes -1.50.
    const int sign = pos.whiteMove ? 1 : -1;
    for (std::size_t i = 0; i < std::min(count, result.lines.size()); i++) {
        const RootMove& line = result.lines[i];
        std::string text;
        // The distance from MATE0 is halved into moves: a score of MATE0 - 4 gives 2, and -(MATE0
        // - 3) gives -1, both before the sign is applied.
        if (Search::isMateScore(line.score)) {
            // Moves to mate, negative when Black mates.
            const int moves =
                line.score > 0 ? (Search::MATE0 - line.score) / 2 : -((line.score + Search::MATE0 - 1) / 2);
            text = strFormat("Line %zu: #%d", i + 1, moves * sign);
        } else {
            text = strFormat("Line %zu: %.2f", i + 1, line.score * sign / 100.0);
        }
        // The line as far as its moves are legal: the table may hold another position's move.
        Position p = pos;
        for (const Move& m : line.pv) {
            if (!isLegal(p, m))
                break;
            text += ' ';
            text += TextIO::moveToString(p, m, false);
            UndoInfo ui;
            p.makeMove(m, ui);
        }
        out << text << "\n" << std::flush;
    }
}

ComputerPlayer::Decision ComputerPlayer::decide(const Position& pos, const std::vector<Position>& history) {
    Engine::Job job = turnJob(pos, history);
    const bool fromBook = job.answer.has_value();
    // Copied while the job is still whole; decision needs the keys after the engine has taken it.
    std::vector<std::int64_t> posHashList = job.posHashList;
    const std::size_t lines = shownLines(job);
    // 9. The search, on this thread.
    const Engine::Result result = engine.run(std::move(job), callbacks);
    printLines(pos, result, lines);
    return decision(pos, std::move(posHashList), result, fromBook);
}

void ComputerPlayer::startDecision(const Position& pos, const std::vector<Position>& history, DecisionDone done) {
    Engine::Job job = turnJob(pos, history);
    const bool fromBook = job.answer.has_value();
    std::vector<std::int64_t> posHashList = job.posHashList;
    const std::size_t lines = shownLines(job);
    // The callback holds its own position and keys, as the caller's may be gone when it runs. The
    // player is captured by pointer only, so it must outlive the search.
    engine.start(std::move(job), callbacks,
                 [this, pos, posHashList = std::move(posHashList), fromBook, lines,
                  done = std::move(done)](const Engine::Result& r) {
                     printLines(pos, r, lines);
                     done(decision(pos, posHashList, r, fromBook));
                 });
}

std::string ComputerPlayer::getCommand(Position pos, bool, const std::vector<Position>& history) {
    const Decision d = decide(pos, history);
    // An empty decision, with neither move nor claim, becomes "swap".
    if (!d.move && !d.claim)
        return "swap";
    const std::string moveText = d.move ? TextIO::moveToString(pos, *d.move, false) : "";
    if (!d.claim)
        return moveText;
    const std::string claim = *d.claim == DrawRule::FIFTY ? "draw 50" : "draw rep";
    // A claim that depends on the move carries it, as in "draw rep" followed by the move; one that
    // already stands is sent alone.
    return d.move ? claim + " " + moveText : claim;
}

// Uses neither the book nor the game's history, and claims no draws. The parameter hides the
// member of the same name, so the player's own time limits do not apply; passing it twice leaves
// no extra time for a difficult iteration.
Move ComputerPlayer::searchPosition(const Position& pos, int maxTimeMillis) {
    Engine::Job job = newJob(pos);
    // Must come before the search, whose best move is dereferenced below without a check.
    if (job.rootMoves.empty())
        return Move();
    job.limits = SearchLimits::time(maxTimeMillis, maxTimeMillis);
    return *engine.run(std::move(job)).best;
}

}  // namespace chess
