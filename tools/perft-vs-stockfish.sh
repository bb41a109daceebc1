#!/usr/bin/env bash
# Times zelphyr-perft 6 of the start position (full make/unmake at every node) against
# Debian's stockfish "go perft 6" in the same run, and prints the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
SF=${STOCKFISH:-/usr/games/stockfish}
if [ ! -x "$SF" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq stockfish >/dev/null
fi
[ -x build/zelphyr-perft ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j4 --target zelphyr-perft; }

t0=$(date +%s.%N)
ours=$(build/zelphyr-perft 6 | awk '{print $3}')
t1=$(date +%s.%N)
# Stockfish counts perft synchronously, so "quit" is read only once the count is done.
theirs=$(printf 'position startpos\ngo perft 6\nquit\n' | "$SF" 2>/dev/null | awk '/Nodes searched/ {print $3}')
t2=$(date +%s.%N)
oursT=$(echo "$t1 - $t0" | bc -l)
theirsT=$(echo "$t2 - $t1" | bc -l)
printf 'zelphyr-perft 6: %s nodes in %.3f s\n' "$ours" "$oursT"
printf 'stockfish perft 6: %s nodes in %.3f s\n' "$theirs" "$theirsT"
printf 'ratio: %.2fx\n' "$(echo "$oursT / $theirsT" | bc -l)"
