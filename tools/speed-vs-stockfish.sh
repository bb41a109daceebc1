#!/usr/bin/env bash
# Nodes per second of zelphyr-bench against Debian's "stockfish bench 16 1 13" (one thread),
# RUNS interleaved pairs on the same machine; prints both medians and their ratio on the last
# line. The ratio holds up under machine load far better than either rate. Installs nothing:
# needs build/zelphyr-bench (or BENCH=...) and /usr/games/stockfish (or STOCKFISH=...).
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${BENCH:-build/zelphyr-bench}
SF=${STOCKFISH:-/usr/games/stockfish}
RUNS=${RUNS:-5}
[ -x "$BENCH" ] || { echo "no $BENCH: build the release first" >&2; exit 1; }
[ -x "$SF" ] || { echo "no $SF: apt-get install stockfish" >&2; exit 1; }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

ours=()
theirs=()
for ((i = 1; i <= RUNS; i++)); do
  z=$("$BENCH" | awk '/^Nodes\/s:/ {print $2}')
  s=$("$SF" bench 16 1 13 2>&1 >/dev/null | awk '/^Nodes\/second/ {print $3}')
  [ -n "$z" ] && [ -n "$s" ] || { echo "run $i: no rate read" >&2; exit 1; }
  printf 'run %d: zelphyr %s nps, stockfish %s nps, ratio %.2f\n' "$i" "$z" "$s" "$(echo "$z / $s" | bc -l)"
  ours+=("$z")
  theirs+=("$s")
done
zm=$(printf '%s\n' "${ours[@]}" | median)
sm=$(printf '%s\n' "${theirs[@]}" | median)
printf 'median zelphyr %s nps, median stockfish %s nps, ratio %.2f\n' "$zm" "$sm" "$(echo "$zm / $sm" | bc -l)"
