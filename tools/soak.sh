#!/usr/bin/env bash
# Refereed games (tools/referee/match.js, chess.js checks every move) over every kind of time
# control, against Debian's Stockfish at a few skill levels and against a second Zelphyr, many
# matches at once. Prints per setting: games, Zelphyr's time losses, hangs, crashes and illegal
# moves, other lost games, every fault the referee saw from it (some lose no game: a bad PV), its
# score, and the opponent's lost games and faults. Exit 1 on any fault of Zelphyr's.
#
#   tools/soak.sh                          # 28 games per setting: 14 controls x 4 opponents = 1568
#   GAMES=2 JOBS=2 tools/soak.sh           # a short sample
#   CONTROLS="1+0 st0.1" OPPONENTS="self" tools/soak.sh
#
# Environment: GAMES (per setting, default 28), CHUNK (games per match process, default 7),
# JOBS (matches at once, default 8), CONTROLS and OPPONENTS (subsets of the names below),
# LOGS (directory for the match logs, default a fresh temporary one), ZELPHYR (engine binary).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
GAMES=${GAMES:-28}
CHUNK=${CHUNK:-7}
JOBS=${JOBS:-8}
ZELPHYR=${ZELPHYR:-$ROOT/build/zelphyr}
SF=/usr/games/stockfish

# Control name -> match.js arguments. Clock controls are in seconds; "st0.1" is a fixed 100 ms
# a move, "depth6" depth 6 on a 2+0 clock, "nodes5000" 5000 nodes a move without a clock;
# "st0.1-multipv3" is st0.1 with three lines, "5+0.1-elo1200" 5+0.1 at the level UCI_Elo 1200,
# "-threads4" a clock control with Zelphyr searching on four threads.
declare -A CONTROL_ARGS=(
  [1+0]="--tc 1+0"
  [2+0]="--tc 2+0"
  [0.5+0.05]="--tc 0.5+0.05"
  [5+0.1]="--tc 5+0.1"
  [40/5]="--tc 40/5"
  [10/2]="--tc 10/2"
  [st0.1]="--movetime 100"
  [depth6]="--depth 6 --tc 2+0"
  [nodes5000]="--nodes 5000"
  [st0.1-multipv3]="--movetime 100 --option 1:MultiPV=3"
  [5+0.1-elo1200]="--tc 5+0.1 --option 1:UCI_LimitStrength=true --option 1:UCI_Elo=1200"
  [1+0-threads4]="--tc 1+0 --option 1:Threads=4"
  [5+0.1-threads4]="--tc 5+0.1 --option 1:Threads=4"
  [40/5-threads4]="--tc 40/5 --option 1:Threads=4"
)
ALL_CONTROLS="1+0 2+0 0.5+0.05 5+0.1 40/5 10/2 st0.1 depth6 nodes5000 st0.1-multipv3 5+0.1-elo1200 1+0-threads4
  5+0.1-threads4 40/5-threads4"
CONTROLS=${CONTROLS:-$ALL_CONTROLS}
OPPONENTS=${OPPONENTS:-sf0 sf5 sf10 self}

for c in $CONTROLS; do
  [ -n "${CONTROL_ARGS[$c]:-}" ] || { echo "soak.sh: unknown control $c (known: $ALL_CONTROLS)" >&2; exit 2; }
done
for o in $OPPONENTS; do
  [[ $o == self || $o =~ ^sf[0-9]+$ ]] || { echo "soak.sh: unknown opponent $o (sfN or self)" >&2; exit 2; }
  [[ $o == self || -x $SF ]] || { echo "soak.sh: $SF missing: apt-get install stockfish" >&2; exit 2; }
done
[ -x "$ZELPHYR" ] || { echo "soak.sh: build the engine first ($ZELPHYR)" >&2; exit 2; }
[ -d tools/referee/node_modules/chess.js ] || (cd tools/referee && npm ci --no-audit --no-fund --silent) || exit 2

LOGS=${LOGS:-$(mktemp -d)}
mkdir -p "$LOGS"

# One line per match process: log file, then the match.js arguments.
plan=$LOGS/plan
: >"$plan"
seed=1
for c in $CONTROLS; do
  for o in $OPPONENTS; do
    left=$GAMES
    part=1
    while [ "$left" -gt 0 ]; do
      n=$((left < CHUNK ? left : CHUNK))
      if [ "$o" = self ]; then
        opp=(--engine "$ZELPHYR uci" --book 2:alt --ponder 2:0.5)
      else
        opp=(--engine "$SF" --option "2:Skill Level=${o#sf}" --option "2:Move Overhead=150")
      fi
      # A GUI's clock forgives process latency; Zelphyr's fixed move time is held to 10 ms.
      # (Stockfish overshoots a movetime by more than that on a loaded machine.)
      tolerance=100
      [[ $c == st0.1* ]] && tolerance="10 --tolerance 2:$([ "$o" = self ] && echo 10 || echo 100)"
      log="$LOGS/${c//\//-}_${o}_$part.log"
      printf '%s\n' "$log --games $n --engine '$ZELPHYR uci' ${opp[*]@Q} ${CONTROL_ARGS[$c]} --book 1:alt --ponder 1:0.5 --isready 0.1 --tolerance $tolerance --seed $seed" >>"$plan"
      left=$((left - n))
      part=$((part + 1))
      seed=$((seed + 1))
    done
  done
done

echo "soak: $(wc -l <"$plan") matches, $JOBS at once, logs in $LOGS"
t0=$SECONDS
# xargs reads the quoted words of each plan line as the arguments.
# shellcheck disable=SC2016
xargs -P "$JOBS" -L 1 sh -c 'log=$1; shift; node tools/referee/match.js "$@" >"$log" 2>&1' sh <"$plan"

status=0
total_games=0
printf '%-15s %-5s %6s %5s %5s %7s %7s %5s %7s %8s %9s %10s\n' control opp games time hangs crashes illegal other faults score opp.lost opp.faults
for c in $CONTROLS; do
  for o in $OPPONENTS; do
    files=("$LOGS/${c//\//-}_${o}"_*.log)
    # summary: games N score S1 S2 engine1 time T hangs H crashes C illegal I other O engine2 time ... faults F
    read -r games zel time hangs crashes illegal other opplost oppfaults faults missing < <(
      for f in "${files[@]}"; do
        line=$(grep -m1 '^summary:' "$f") || { echo "x"; continue; }
        echo "$line"
      done | awk -v self="$o" '
        $1 == "x" { missing++; next }
        { g += $3; s += $5; t += $9; h += $11; c += $13; i += $15; o += $17; f += $30
          if (self == "self") { t += $20; h += $22; c += $24; i += $26; o += $28; f += $31 }
          else { opp += $20 + $22 + $24 + $26 + $28; oppf += $31 } }
        END { printf "%d %s %d %d %d %d %d %d %d %d %d\n", g, s, t, h, c, i, o, opp, oppf, f, missing }')
    if [ "${missing:-0}" -gt 0 ]; then
      echo "soak: $missing match(es) of $c vs $o printed no summary, see $LOGS" >&2
      status=1
    fi
    [ $((time + hangs + crashes + illegal + other + faults)) -gt 0 ] && status=1
    printf '%-15s %-5s %6d %5d %5d %7d %7d %5d %7d %8s %9d %10d\n' "$c" "$o" "$games" "$time" "$hangs" "$crashes" \
      "$illegal" "$other" "$faults" "$zel/$games" "$opplost" "$oppfaults"
    total_games=$((total_games + games))
  done
done
echo "soak: $total_games games in $((SECONDS - t0)) s"
if [ $status -ne 0 ]; then
  echo "soak: Zelphyr FAULTS; the FAULTS sections of the logs name them:"
  grep -l '^FAULTS' "$LOGS"/*.log 2>/dev/null
fi
exit $status
