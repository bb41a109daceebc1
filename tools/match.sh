#!/usr/bin/env bash
# A longer refereed match on demand, e.g.:
#   tools/match.sh                       # 10 games against Stockfish at skill level 0, 5+0.1
#   tools/match.sh self 20 10+0.1        # 20 games against a second instance, book alternating
#   tools/match.sh stockfish 6 3+0.05 --verbose   # extra arguments go to match.js
#   tools/match.sh stockfish960 100 5+0.1          # Chess960 from random start positions (SEED=N to replay)
#   tools/match.sh self960 20 5+0.1                # the same against a second instance
# Prints every game's result, the score, the clock statistics and any fault; exit 1 on a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
OPPONENT=${1:-stockfish}
GAMES=${2:-10}
TC=${3:-5+0.1}
shift $(( $# < 3 ? $# : 3 ))

if [ ! -x build/zelphyr ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j4 --target zelphyr
fi
[ -d tools/referee/node_modules/chessops ] || (cd tools/referee && npm ci --no-audit --no-fund --silent)

ZEL="$(pwd)/build/zelphyr uci"
SEED=${SEED:-$RANDOM}
C960=(--variant chess960 --openings tools/referee/chess960.fen --openings-order random --seed "$SEED")
if [[ $OPPONENT == *960 ]]; then echo "960 start positions shuffled by seed $SEED"; fi
case "$OPPONENT" in
  self)
    exec node tools/referee/match.js --games "$GAMES" --tc "$TC" --engine "$ZEL" --engine "$ZEL" \
      --book 1:alt --book 2:alt --ponder 1:0.5 --ponder 2:0.5 --seed "$RANDOM" "$@" ;;
  stockfish)
    [ -x /usr/games/stockfish ] || { echo "install stockfish: apt-get install stockfish" >&2; exit 2; }
    exec node tools/referee/match.js --games "$GAMES" --tc "$TC" --engine "$ZEL" --engine /usr/games/stockfish \
      --book 1:alt --ponder 1:0.5 --option "2:Skill Level=0" --option "2:Move Overhead=150" --seed "$RANDOM" "$@" ;;
  self960)
    exec node tools/referee/match.js --games "$GAMES" --tc "$TC" --engine "$ZEL" --engine "$ZEL" \
      --ponder 1:0.5 --ponder 2:0.5 "${C960[@]}" "$@" ;;
  stockfish960)
    [ -x /usr/games/stockfish ] || { echo "install stockfish: apt-get install stockfish" >&2; exit 2; }
    exec node tools/referee/match.js --games "$GAMES" --tc "$TC" --engine "$ZEL" --engine /usr/games/stockfish \
      --ponder 1:0.5 --option "2:Skill Level=0" --option "2:Move Overhead=150" "${C960[@]}" "$@" ;;
  *)
    echo "usage: tools/match.sh [self|stockfish|self960|stockfish960] [games] [base+inc seconds] [match.js options]" >&2
    exit 2 ;;
esac
