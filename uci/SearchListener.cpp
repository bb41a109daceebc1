#include "uci/SearchListener.h"

#include <string>

#include "uci/EngineControl.h"
#include "uci/LineOutput.h"

namespace uci {

using chess::Move;
using chess::MoveList;

chess::SearchCallbacks SearchListener::callbacks() {
    chess::SearchCallbacks c;
    c.depth = [this](int depth) { notifyDepth(depth); };
    c.currMove = [this](const Move& m, int moveNr) { notifyCurrMove(m, moveNr); };
    c.pv = [this](const chess::PvReport& r) {
        notifyPV(r.depth, r.score, r.time, r.nodes, r.nps, r.isMate, r.upperBound, r.lowerBound, r.pv);
    };
    c.stats = [this](int nodes, int nps, int time) { notifyStats(nodes, nps, time); };
    return c;
}

void SearchListener::notifyDepth(int depth) {
    LineOutput::println(os, "info depth " + std::to_string(depth));
}

void SearchListener::notifyCurrMove(const Move& m, int moveNr) {
    LineOutput::println(os, "info currmove " + EngineControl::moveToString(m) + " currmovenumber " +
                                std::to_string(moveNr));
}

void SearchListener::notifyPV(int depth, int score, int time, int nodes, int nps, bool isMate, bool upperBound,
                              bool lowerBound, const MoveList& pv) {
    std::string line = "info depth " + std::to_string(depth);
    line += isMate ? " score mate " : " score cp ";
    line += std::to_string(score);
    if (upperBound)
        line += " upperbound";
    else if (lowerBound)
        line += " lowerbound";
    line += " time " + std::to_string(time) + " nodes " + std::to_string(nodes) + " nps " + std::to_string(nps);
    line += " pv";
    for (const Move& m : pv) {
        line += ' ';
        line += EngineControl::moveToString(m);
    }
    LineOutput::println(os, line);
}

void SearchListener::notifyStats(int nodes, int nps, int time) {
    LineOutput::println(os, "info nodes " + std::to_string(nodes) + " nps " + std::to_string(nps) + " time " +
                                std::to_string(time));
}

}  // namespace uci
