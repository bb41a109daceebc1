#include "chess/engine/StrengthLevel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace chess {

namespace {

/** A level's parameters at one Elo; a level between two anchors is interpolated. */
struct Anchor {
    int elo;
    int nodes;
    /** Plies; NO_CAP above the levels that need one. */
    int depth;
    int spreadCp;
};

constexpr int NO_CAP = 64;

// Calibrated at 10+0.1 against stockfish's levels and, below them, a ladder of these.
constexpr Anchor anchors[] = {
    {800, 300, 1, 95},
    {950, 800, 2, 90},
    {1150, 2500, 3, 60},
    {1350, 5000, 5, 50},
    {1600, 60000, NO_CAP, 25},
    {1800, 250000, NO_CAP, 8},
    {StrengthLevel::MAX_ELO, 600000, NO_CAP, 0},
};

/** The weight of a line d centipawns below the best, out of 2^20 for the best. */
std::int64_t weightOf(int d, int spread) {
    if (d <= 0)
        return std::int64_t(1) << 20;
    if (spread <= 0 || d > 3 * spread)
        return 0;
    return std::llround(std::ldexp(std::exp(-double(d) / spread), 20));
}

}  // namespace

std::optional<StrengthLevel> StrengthLevel::of(bool limitStrength, int elo, int skillLevel) {
    const int e = limitStrength ? elo : skillLevel < MAX_SKILL ? eloOfSkill(skillLevel) : MAX_ELO;
    if (e >= MAX_ELO)
        return std::nullopt;
    return StrengthLevel(e);
}

int StrengthLevel::eloOfSkill(int skillLevel) {
    const int s = std::clamp(skillLevel, 0, MAX_SKILL);
    return MIN_ELO + s * (MAX_ELO - MIN_ELO) / MAX_SKILL;
}

StrengthLevel::StrengthLevel(int elo) : elo_(std::clamp(elo, MIN_ELO, MAX_ELO)) {
    const Anchor* hi = std::begin(anchors) + 1;
    while (hi->elo < elo_ && hi + 1 != std::end(anchors))
        hi++;
    const Anchor& lo = hi[-1];
    const double t = double(elo_ - lo.elo) / double(hi->elo - lo.elo);
    // Strength grows with the logarithm of the nodes, so they are interpolated geometrically.
    nodes = int(std::lround(lo.nodes * std::pow(double(hi->nodes) / lo.nodes, t)));
    const int d = int(std::lround(lo.depth + t * (hi->depth - lo.depth)));
    depth = d >= NO_CAP / 2 ? SearchLimits::NONE : d;
    spreadCp = int(std::lround(lo.spreadCp + t * (hi->spreadCp - lo.spreadCp)));
}

SearchLimits StrengthLevel::limit(SearchLimits limits) const {
    const auto tighter = [](int limit, int own) { return limit < 0 || (own >= 0 && own < limit) ? own : limit; };
    limits.maxNodes = tighter(limits.maxNodes, nodes);
    limits.maxDepth = tighter(limits.maxDepth, depth);
    return limits;
}

std::size_t StrengthLevel::choose(const std::vector<RootMove>& lines, const RandomSource& rnd) const {
    assert(!lines.empty());
    std::vector<std::int64_t> weights;
    std::int64_t total = 0;
    for (const RootMove& line : lines) {
        weights.push_back(weightOf(lines[0].score - line.score, spreadCp));
        total += weights.back();
    }
    std::int64_t r = rnd(total);
    std::size_t i = 0;
    while (r >= weights[i])
        r -= weights[i++];
    return i;
}

}  // namespace chess
