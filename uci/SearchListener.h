#pragma once

#include <iosfwd>

#include "chess/board/Move.h"
#include "chess/engine/Search.h"

namespace uci {

/** Turns the progress reports of a running search into UCI "info" lines. */
class SearchListener : public chess::Search::Listener {
public:
    explicit SearchListener(std::ostream& os) : os(os) {}

    void notifyDepth(int depth) override;
    void notifyCurrMove(const chess::Move& m, int moveNr) override;
    void notifyPV(int depth, int score, int time, int nodes, int nps, bool isMate, bool upperBound, bool lowerBound,
                  const chess::MoveList& pv) override;
    void notifyStats(int nodes, int nps, int time) override;

private:
    std::ostream& os;
};

}  // namespace uci
