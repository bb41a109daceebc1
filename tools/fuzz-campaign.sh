#!/usr/bin/env bash
# A long fuzzing run of one target in libFuzzer's fork mode, until it has executed a given number
# of inputs or found something. Crashes, timeouts and running out of memory all count as findings.
#
#   tools/fuzz-campaign.sh uci 10000000 6     # target, executions, parallel jobs
#
# Needs the clang fuzz build in build-fuzz (see tests/fuzz/CMakeLists.txt). New inputs and any
# finding go to WORK (default /tmp/zelphyr-fuzz/<target>); the last line is the verdict.
set -uo pipefail
cd "$(dirname "$0")/.."
name=${1:?target: fen, movetext, uci or textmode}
want=${2:-10000000}
jobs=${3:-4}
bin=${BUILD:-build-fuzz}/tests/fuzz/fuzz-$name
work=${WORK:-/tmp/zelphyr-fuzz/$name}
[ -x "$bin" ] || { echo "fuzz-campaign: build $bin first" >&2; exit 2; }
mkdir -p "$work/corpus"
dict=()
[ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
log=$work/log
"$bin" -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" "${dict[@]}" "$work/corpus" "tests/fuzz/corpus/$name" >"$log" 2>&1 &
pid=$!
runs=0
while kill -0 "$pid" 2>/dev/null; do
  sleep 10
  runs=$(grep -oE '^#[0-9]+:' "$log" | tail -1 | tr -dc 0-9)
  [ "${runs:-0}" -ge "$want" ] && break
done
# A background job ignores SIGINT; the fork-mode jobs are named after the parent's pid.
kill -TERM "$pid" 2>/dev/null
wait "$pid"
pkill -TERM -f "FuzzWithFork$pid" 2>/dev/null
runs=$(grep -oE '^#[0-9]+:' "$log" | tail -1 | tr -dc 0-9)
findings=$(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' "$log" | tail -1)
if [ "${runs:-0}" -ge "$want" ] && ! grep -qE 'INVARIANT|ERROR: |runtime error' "$log"; then
  echo "fuzz-$name: ${runs} executions, $findings, no finding"
else
  echo "fuzz-$name: FINDING or stopped early after ${runs:-0} executions ($findings); see $log"
  exit 1
fi
