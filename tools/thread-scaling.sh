#!/usr/bin/env bash
# What more threads buy, measured on the bench positions (build/zelphyr-bench) in one run:
#   1. nodes per second of 1, 2, 4, 8 and 14 threads at a fixed time a position, as ratios to 1;
#   2. the median time to reach depth 12 (the main search's depth) on 1, 4 and 8 threads;
#   3. the latency of "stop" under "go infinite" on 14 threads (tools/stop-latency.js).
# Speed depends on what else the machine runs: the load average is printed before each part.
#
#   tools/thread-scaling.sh                # 2000 ms a position
#   MOVETIME=500 DEPTH=10 tools/thread-scaling.sh
#
# Environment: MOVETIME (ms a position, default 2000), NPS_THREADS (default "1 2 4 8 14"), DEPTH
# (default 12), DEPTH_THREADS (default "1 4 8"), CAP (s a position may take to reach DEPTH, default
# 300), STOP_THREADS (default 14), STOP_RUNS (default 100). An empty list skips its part.
set -euo pipefail
cd "$(dirname "$0")/.."
MOVETIME=${MOVETIME:-2000}
NPS_THREADS=${NPS_THREADS-1 2 4 8 14}
DEPTH=${DEPTH:-12}
DEPTH_THREADS=${DEPTH_THREADS-1 4 8}
CAP=${CAP:-300}
STOP_THREADS=${STOP_THREADS-14}
STOP_RUNS=${STOP_RUNS:-100}
BENCH=build/zelphyr-bench
[ -x "$BENCH" ] && [ -x build/zelphyr ] || { echo "build the engine and the bench first (build/)" >&2; exit 2; }

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"; }

[ -z "$NPS_THREADS" ] || echo "== nodes per second, $MOVETIME ms a position; $(load)"
base=
for t in $NPS_THREADS; do
  nps=$("$BENCH" -t "$t" -m "$MOVETIME" | awk '/^Nodes\/s:/ {print $2}')
  [ -n "$base" ] || base=$nps
  awk -v t="$t" -v n="$nps" -v b="$base" 'BEGIN {printf "%3d threads: %10d nps, %5.2f x one thread (%.2f x %d)\n", t, n, n / b, n / b / t, t}'
done

[ -z "$DEPTH_THREADS" ] || echo "== time to depth $DEPTH, at most $CAP s a position; $(load)"
mapfile -t fens < <("$BENCH" -d 1 | awk '$1 ~ /^[0-9]+$/ {sub(/^ *[0-9]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, ""); print}')
for t in $DEPTH_THREADS; do
  # A position that has not reached the depth within the cap counts as slower than any that has
  # (a long chain of checks can make a fixed-depth search explode).
  times=()
  for fen in "${fens[@]}"; do
    ms=$(timeout "$CAP" "$BENCH" -t "$t" -d "$DEPTH" -f "$fen" | awk '$1 == 1 {print $5}') || true
    times+=("${ms:-inf}")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ms[++n] = $1}
    END {print n % 2 ? ms[(n + 1) / 2] : (ms[n / 2 + 1] == "inf" ? "inf" : (ms[n / 2] + ms[n / 2 + 1]) / 2)}')
  over=$(printf '%s\n' "${times[@]}" | grep -c inf) || true
  printf '%3d threads: median %s ms (%d of %d positions not there within %d s); in bench order: %s\n' \
    "$t" "$median" "$over" "${#times[@]}" "$CAP" "${times[*]}"
done

if [ -n "$STOP_THREADS" ]; then
  echo "== stop latency; $(load)"
  node tools/stop-latency.js --threads "$STOP_THREADS" --runs "$STOP_RUNS"
fi
