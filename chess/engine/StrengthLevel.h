#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "chess/engine/RandomSource.h"
#include "chess/engine/RootMove.h"
#include "chess/engine/SearchLimits.h"

namespace chess {

/**
 * A playing strength below the full engine's, on the Elo scale of the levels of Debian's
 * stockfish at 10+0.1. A level sees less (a node budget, and a depth cap at the lowest
 * levels) and, among the best few lines it found, plays a worse one the more often the
 * closer its score is to the best and the lower the level: the weights fall off by e per
 * spread() centipawns, and nothing worse than three spreads is played.
 */
class StrengthLevel {
public:
    static constexpr int MIN_ELO = 800;
    /** The full engine's strength on the same scale: from here on no level applies. */
    static constexpr int MAX_ELO = 2000;
    static constexpr int DEFAULT_ELO = 1500;
    /** Skill levels run from 0 to this, which is full strength. */
    static constexpr int MAX_SKILL = 20;
    /** The lines a level chooses among. */
    static constexpr int LINES = 4;

    /**
     * The level the settings ask for: the Elo when strength is limited, else the skill level's
     * Elo below MAX_SKILL; none at full strength.
     */
    static std::optional<StrengthLevel> of(bool limitStrength, int elo, int skillLevel);
    /** From MIN_ELO at skill 0 up to MAX_ELO at MAX_SKILL, in equal steps. */
    static int eloOfSkill(int skillLevel);

    /** elo is clamped to the range. */
    explicit StrengthLevel(int elo);

    int elo() const { return elo_; }
    int maxNodes() const { return nodes; }
    /** SearchLimits::NONE when the node budget alone limits the search. */
    int maxDepth() const { return depth; }
    /** Centipawns; larger is weaker. */
    int spread() const { return spreadCp; }

    /** The limits, tightened to the level's budget. */
    SearchLimits limit(SearchLimits limits) const;
    /** Index of the line to play among lines (best first, not empty), drawn from rnd. */
    std::size_t choose(const std::vector<RootMove>& lines, const RandomSource& rnd) const;

private:
    int elo_;
    int nodes;
    int depth;
    int spreadCp;
};

}  // namespace chess
