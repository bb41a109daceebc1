#!/usr/bin/env bash
# Checks from the outside: the tree's file names and layout, the tests with assertions on and under
# ASan/UBSan, the threaded tests and two games on four threads under TSan, every fuzz target for a bounded time, and refereed
# games through UCI against a second instance and against Stockfish (with a sample of
# tools/soak.sh over every kind of time control, about 1.5 minutes, and a Chess960 sample
# once the engine offers UCI_Chess960).
#
# Environment: FUZZ_SECONDS (per target, default 30), JOBS (build jobs, default all cores), TEST_JOBS (default 4), SKIP
# (space-separated stage names to leave out: case install format release assert asan tsan fuzz games).
# Exits non-zero when any stage fails; prints each stage's time.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-$(nproc)}
# Session tests time the engine's answers, so instrumented builds run fewer of them at once.
TEST_JOBS=${TEST_JOBS:-$(( JOBS < 4 ? JOBS : 4 ))}
SKIP=${SKIP:-}
FAILED=()
TIMINGS=()

skipped() { [[ " $SKIP " == *" $1 "* ]]; }

stage() {
  local name=$1
  shift
  if skipped "$name"; then
    echo "=== $name: skipped"
    return
  fi
  echo "=== $name"
  local t0=$SECONDS
  if "$@"; then
    TIMINGS+=("$name: ok, $((SECONDS - t0)) s")
  else
    TIMINGS+=("$name: FAILED, $((SECONDS - t0)) s")
    FAILED+=("$name")
  fi
}

install_tools() {
  local need=()
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
  ls /usr/lib/*/libgtest.a /usr/lib/libgtest.a >/dev/null 2>&1 || need+=(libgtest-dev)
  [ -f /usr/include/boost/beast/http.hpp ] || need+=(libboost-dev)
  [ -x /usr/games/stockfish ] || need+=(stockfish)
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
  if [ -f .clang-format-enforced ]; then
    command -v clang-format-14 >/dev/null || need+=(clang-format-14)
  fi
  if [ ${#need[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq && $sudo apt-get install -y -qq "${need[@]}" >/dev/null || return 1
  fi
  (cd tools/referee && npm ci --no-audit --no-fund --silent) || return 1
}

# Paths that differ only by letter case cannot both live in a clone on macOS or Windows.
case_collisions() {
  local clash
  clash=$(git ls-files | sort -f | uniq -di)
  [ -z "$clash" ] || { echo "paths differing only by case:"; echo "$clash"; return 1; }
}

# The layout check waits for the one commit that formats the whole tree, which creates the
# file .clang-format-enforced.
format_check() {
  if [ ! -f .clang-format-enforced ]; then
    echo "not enforced yet (no .clang-format-enforced)"
    return 0
  fi
  tools/check-format.sh
}

release_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELPHYR_WERROR=ON >/dev/null &&
    cmake --build build -j"$JOBS" --target zelphyr
}

# Assertions on (no NDEBUG): the tests, a depth-5 bench and the fuzz corpora replayed once.
assert_build() {
  cmake -S . -B build-assert -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
    -DZELPHYR_WERROR=ON -DZELPHYR_FUZZ_REPLAY=ON >/dev/null || return 1
  cmake --build build-assert -j"$JOBS" || return 1
  ctest --test-dir build-assert --output-on-failure -j"$TEST_JOBS" --timeout 600 || return 1
  # The checks must not change the tree: the same node total as the release build's.
  local nodes
  nodes=$(build-assert/zelphyr-bench -d 5 | grep 'Total nodes') || return 1
  echo "$nodes"
  if [ -x build/zelphyr-bench ] && [ "$(build/zelphyr-bench -d 5 | grep 'Total nodes')" != "$nodes" ]; then
    echo "the release build's bench -d 5 differs"
    return 1
  fi
  local dir
  for dir in tests/fuzz/corpus/*/; do
    local name
    name=$(basename "$dir")
    echo -n "replay-$name: "
    "build-assert/replay-$name" "$dir" || return 1
  done
}

asan_tests() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELPHYR_SANITIZE=address -DZELPHYR_WERROR=ON >/dev/null || return 1
  cmake --build build-asan -j"$JOBS" || return 1
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$TEST_JOBS" --timeout 600
}

# TSan needs only the engine binary and the tests that share the table or run the search thread;
# each test program runs whole, whatever its suites are called.
TSAN_TESTS=(TranspositionTableTest SearchTest UCIProtocolTest EngineControlTest EngineTest UciSessionTest
  GameSessionTest ComputerPlayerTest GuiServerTest)
tsan_tests() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELPHYR_SANITIZE=thread -DZELPHYR_WERROR=ON >/dev/null || return 1
  cmake --build build-tsan -j"$JOBS" --target zelphyr "${TSAN_TESTS[@]}" || return 1
  local status=0
  for t in "${TSAN_TESTS[@]}"; do
    echo "--- $t"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 timeout 600 "build-tsan/$t" --gtest_brief=1 || status=1
  done
  # A race ends the engine at once (halt_on_error), which the referee counts as a crash.
  echo "--- refereed games on four threads under TSan, pondering, against Stockfish at skill level 0"
  TSAN_OPTIONS=halt_on_error=1 node tools/referee/match.js --games 2 --tc 2+0.05 --tolerance 100 --isready 0.1 \
    --engine "$ROOT/build-tsan/zelphyr uci" --engine /usr/games/stockfish --option 1:Threads=4 --ponder 1:0.5 \
    --option "2:Skill Level=0" --option "2:Move Overhead=150" --seed 19 || status=1
  return $status
}

fuzz_targets() {
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELPHYR_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null || return 1
  # Only the fuzz targets: the rest of the tree is not built with clang here.
  local targets=()
  for src in tests/fuzz/*Fuzz.cpp; do
    local base
    base=$(basename "$src" Fuzz.cpp)
    targets+=("fuzz-${base,,}")
  done
  cmake --build build-fuzz -j"$JOBS" --target "${targets[@]}" || return 1
  local work status=0
  work=$(mktemp -d)
  for target in "${targets[@]}"; do
    local bin=build-fuzz/tests/fuzz/$target name=${target#fuzz-}
    local dict=()
    [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
    mkdir -p "$work/$name"
    # The repository's corpus is read-only input; new units go to the scratch directory.
    if "$bin" -max_total_time="$FUZZ_SECONDS" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$work/$name-" "${dict[@]}" "$work/$name" "tests/fuzz/corpus/$name" \
      >"$work/$name.log" 2>&1; then
      echo "fuzz-$name: $(grep -E '^stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') runs, no finding"
    else
      echo "fuzz-$name: FINDING"
      grep -E 'INVARIANT|runtime error|ERROR|SUMMARY|what\(\)' -A3 "$work/$name.log" | head -40
      ls "$work"/"$name"-* 2>/dev/null
      status=1
    fi
  done
  return $status
}

refereed_games() {
  local zel="$ROOT/build/zelphyr uci"
  local sf=/usr/games/stockfish
  local match=(node tools/referee/match.js --tc 2+0.05 --tolerance 100 --isready 0.1)
  local status=0
  echo "--- the referee against scripted faulty engines, its Elo arithmetic, tools/strength.sh, 960 rules"
  local selftest
  selftest=$(mktemp)
  node --test tools/referee/test/match.test.js tools/referee/test/elo.test.js \
    tools/referee/test/strength.test.js tools/referee/test/chess960.test.js >"$selftest" 2>&1 ||
    { cat "$selftest"; return 1; }
  grep -E '^# (pass|fail)' "$selftest"
  echo "--- Zelphyr against itself, book alternating, both pondering"
  "${match[@]}" --games 2 --engine "$zel" --engine "$zel" --book 1:alt --book 2:alt \
    --ponder 1:0.8 --ponder 2:0.5 --seed 7 || status=1
  echo "--- Zelphyr against Stockfish at skill level 0, book on and off"
  "${match[@]}" --games 2 --engine "$zel" --engine "$sf" --book 1:alt --ponder 1:0.5 \
    --option "2:Skill Level=0" --option "2:Move Overhead=150" --seed 11 || status=1
  # The sample turns itself on when the option lands (grep reads a captured answer: pipefail and SIGPIPE).
  local options
  options=$(printf 'uci\nquit\n' | timeout 10 "$ROOT/build/zelphyr" uci 2>/dev/null)
  if grep -q '^option name UCI_Chess960 ' <<<"$options"; then
    echo "--- Chess960: Zelphyr against Stockfish at skill level 0 from shuffled 960 start positions"
    "${match[@]}" --games 4 --tc 1+0.02 --engine "$zel" --engine "$sf" --ponder 1:0.5 \
      --option "2:Skill Level=0" --option "2:Move Overhead=150" \
      --variant chess960 --openings tools/referee/chess960.fen --openings-order random --seed 17 || status=1
  else
    echo "960 sample: skipped, the engine has no UCI_Chess960"
  fi
  echo "--- a sample of the soak: each kind of time control once against Stockfish and itself"
  GAMES=1 CHUNK=1 JOBS=2 ZELPHYR="$ROOT/build/zelphyr" CONTROLS="1+0 0.5+0.05 40/5 st0.1 depth6 nodes5000 1+0-threads4" \
    OPPONENTS="sf0 self" tools/soak.sh || status=1
  if [ -x build-asan/zelphyr ] && ! skipped asan; then
    echo "--- Zelphyr under ASan/UBSan against Stockfish"
    "${match[@]}" --games 1 --engine "$ROOT/build-asan/zelphyr uci" --engine "$sf" --ponder 1:0.5 \
      --option "2:Skill Level=0" --option "2:Move Overhead=150" --seed 13 || status=1
  fi
  return $status
}

T_START=$SECONDS
stage case case_collisions
stage install install_tools
stage format format_check
stage release release_build
stage assert assert_build
stage asan asan_tests
stage tsan tsan_tests
stage fuzz fuzz_targets
stage games refereed_games

echo "=== timings"
for t in "${TIMINGS[@]}"; do echo "  $t"; done
echo "  total: $((SECONDS - T_START)) s"
if [ ${#FAILED[@]} -gt 0 ]; then
  echo "FAILED stages: ${FAILED[*]}"
  exit 1
fi
echo "all checks passed"
