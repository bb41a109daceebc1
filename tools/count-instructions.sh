#!/usr/bin/env bash
# Counts the instructions a fixed-depth bench executes, under callgrind: the number behind
# "same tree, fewer instructions" in commit messages. Unlike a time, it barely moves between
# runs or machines, so a small speed-up shows.
#
# Usage: tools/count-instructions.sh [BENCH_BINARY] [bench arguments...]
#   defaults: build/zelphyr-bench -d 5 (a release build: cmake -DCMAKE_BUILD_TYPE=Release)
# Prints the bench's node total (the tree) and the instruction count, in millions too.
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${1:-build/zelphyr-bench}
shift || true
ARGS=("$@")
[ ${#ARGS[@]} -gt 0 ] || ARGS=(-d 5)
command -v valgrind >/dev/null || { echo "valgrind is needed (Debian: apt-get install valgrind)" >&2; exit 1; }
[ -x "$BENCH" ] || { echo "no bench binary at $BENCH; build it first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
nodes=$(valgrind --tool=callgrind --callgrind-out-file="$out" "$BENCH" "${ARGS[@]}" 2>/dev/null | grep 'Total nodes')
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
echo "$nodes"
echo "Instructions: $total ($(awk -v n="$total" 'BEGIN {printf "%.1fM", n / 1e6}'))"
