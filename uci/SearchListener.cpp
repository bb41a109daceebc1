/*
 * Formats the engine's progress reports as UCI info lines. callbacks() wraps the notify methods
 * for the engine, and each of them builds one complete line before passing it to LineOutput, so
 * output from two threads cannot mix within a line.
 */
#include "uci/SearchListener.h"

#include <string>

#include "uci/EngineControl.h"
#include "uci/LineOutput.h"

namespace uci {

using chess::Move;

chess::SearchCallbacks SearchListener::callbacks() {
    // The lambdas keep a pointer to this listener, not a copy.
    chess::SearchCallbacks c;
    c.depth = [this](int depth) { notifyDepth(depth); };
    c.currMove = [this](const Move& m, int moveNr) { notifyCurrMove(m, moveNr); };
    c.pv = [this](const chess::PvReport& r) { notifyPV(r); };
    c.stats = [this](const chess::StatsReport& r) { notifyStats(r); };
    return c;
}

void SearchListener::notifyDepth(int depth) {
    LineOutput::println(os, "info depth " + std::to_string(depth));
}

void SearchListener::notifyCurrMove(const Move& m, int moveNr) {
    LineOutput::println(os, "info currmove " + EngineControl::moveToString(m) + " currmovenumber " +
                                std::to_string(moveNr));
}

void SearchListener::notifyPV(const chess::PvReport& r) {
    std::string line = "info depth " + std::to_string(r.depth) + " seldepth " + std::to_string(r.selDepth);
    // A multiPv of 0 leaves the field out.
    if (r.multiPv > 0)
        line += " multipv " + std::to_string(r.multiPv);
    // With isMate the score is sent as a mate distance, otherwise as centipawns: 35 becomes "score
    // cp 35". A bound is added only when the score is not exact.
    line += r.isMate ? " score mate " : " score cp ";
    line += std::to_string(r.score);
    if (r.upperBound)
        line += " upperbound";
    else if (r.lowerBound)
        line += " lowerbound";
    line += " time " + std::to_string(r.time) + " nodes " + std::to_string(r.nodes) + " nps " + std::to_string(r.nps);
    line += " pv";
    for (const Move& m : r.pv) {
        line += ' ';
        line += EngineControl::moveToString(m);
    }
    LineOutput::println(os, line);
}

void SearchListener::notifyStats(const chess::StatsReport& r) {
    // hashfull after nps, where engines commonly put it.
    LineOutput::println(os, "info nodes " + std::to_string(r.nodes) + " nps " + std::to_string(r.nps) + " hashfull " +
                                std::to_string(r.hashFull) + " time " + std::to_string(r.time));
}

}  // namespace uci
