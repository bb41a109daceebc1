#pragma once

#include <iosfwd>

#include "chess/board/Move.h"
#include "chess/engine/SearchCallbacks.h"

namespace uci {

/** Turns the progress reports of a running search into UCI "info" lines. */
class SearchListener {
public:
    explicit SearchListener(std::ostream& os) : os(os) {}

    /** The reports of a search, printed here; this object must outlive the search. */
    chess::SearchCallbacks callbacks();

    void notifyDepth(int depth);
    void notifyCurrMove(const chess::Move& m, int moveNr);
    void notifyPV(const chess::PvReport& r);
    void notifyStats(const chess::StatsReport& r);

private:
    std::ostream& os;
};

}  // namespace uci
