#!/usr/bin/env bash
# Measures Zelphyr's playing strength in refereed games (tools/referee/match.js), many matches
# at once, and prints the W/D/L, the Elo difference with its 95% margin and the rating it implies.
#
#   tools/strength.sh stockfish ELO[,ELO...] GAMES [NAME=VALUE...]
#       Zelphyr with these UCI options against Debian's stockfish at UCI_LimitStrength true,
#       UCI_Elo ELO (1350..2850), GAMES games against each; with several ELOs also the one
#       rating that fits all of them.
#   tools/strength.sh ladder RATING GAMES [NAME=VALUE...] vs [NAME=VALUE...]
#       Zelphyr with the first options (A) against Zelphyr with the second (B); RATING is B's
#       rating, or - when unknown.
#
#   tools/strength.sh stockfish 1800,2000 100
#   tools/strength.sh stockfish 1600 200 UCI_LimitStrength=true UCI_Elo=1600
#   tools/strength.sh ladder 1350 200 UCI_LimitStrength=true UCI_Elo=1150 vs UCI_LimitStrength=true UCI_Elo=1350
#
# Environment: TC (default 10+0.1), JOBS (matches at once, default a third of the cores), CHUNK
# (games per match process, even, default 10), BOOK (Zelphyr's OwnBook: alt, on or off; default
# alt, switched every game as tools/match.sh does), OPENINGS (a file of FEN lines: each game pair
# starts from the next one, both colours; the book is then off), LOGS (the match logs and PGN,
# default a fresh temporary folder), ZELPHYR (engine binary).
# Any fault the referee finds (an illegal move, a crash, a hang, a time loss, of either side)
# fails the run: exit 1 after the report, with every fault listed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
ROOT=$(pwd)
SF=/usr/games/stockfish
TC=${TC:-10+0.1}
JOBS=${JOBS:-$(( $(nproc) / 3 > 0 ? $(nproc) / 3 : 1 ))}
CHUNK=${CHUNK:-10}
BOOK=${BOOK:-alt}
OPENINGS=${OPENINGS:-}
ZELPHYR=${ZELPHYR:-$ROOT/build/zelphyr}

usage() {
  sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
fail() { echo "strength.sh: $*" >&2; exit 2; }

MODE=${1:-}
[ $# -ge 3 ] || usage
GAMES=$3
[[ $GAMES =~ ^[0-9]+$ && $GAMES -gt 0 ]] || fail "GAMES must be a positive number"
[[ $CHUNK =~ ^[0-9]+$ && $CHUNK -gt 0 && $((CHUNK % 2)) -eq 0 ]] || fail "CHUNK must be even, so every match plays both colours equally"
[[ $BOOK =~ ^(alt|on|off)$ ]] || fail "BOOK is alt, on or off"
[[ $JOBS =~ ^[0-9]+$ && $JOBS -gt 0 ]] || fail "JOBS must be a positive number"
[ -z "$OPENINGS" ] || [ -r "$OPENINGS" ] || fail "no openings file $OPENINGS"

# NAME=VALUE words -> match.js --option arguments for engine $1, into the array named $2.
to_options() {
  local idx=$1 word
  local -n out=$2
  shift 2
  for word in "$@"; do
    [[ $word == *=* ]] || fail "option $word is not NAME=VALUE"
    out+=(--option "$idx:$word")
  done
}

zel_opts=()
opp_opts=()
case "$MODE" in
  stockfish)
    IFS=, read -r -a ELOS <<<"$2"
    for e in "${ELOS[@]}"; do
      [[ $e =~ ^[0-9]+$ && $e -ge 1350 && $e -le 2850 ]] || fail "stockfish's UCI_Elo is 1350..2850, not $e"
    done
    [ -x "$SF" ] || fail "$SF missing: apt-get install stockfish"
    to_options 1 zel_opts "${@:4}"
    A_TEXT="${*:4}"
    ;;
  ladder)
    RATING=$2
    [[ $RATING == - || $RATING =~ ^-?[0-9]+$ ]] || fail "RATING is a number or -"
    ELOS=("$RATING")
    a=()
    b=()
    seen_vs=0
    for w in "${@:4}"; do
      if [ "$w" = vs ]; then seen_vs=1
      elif [ $seen_vs = 1 ]; then b+=("$w")
      else a+=("$w"); fi
    done
    [ $seen_vs = 1 ] || fail "ladder wants A's options, the word vs, then B's options"
    to_options 1 zel_opts "${a[@]}"
    to_options 2 opp_opts "${b[@]}"
    A_TEXT="${a[*]}"
    B_TEXT="${b[*]}"
    ;;
  *) usage ;;
esac

[ -x "$ZELPHYR" ] || fail "build the engine first ($ZELPHYR)"
[ -d tools/referee/node_modules/chess.js ] || (cd tools/referee && npm ci --no-audit --no-fund --silent) || exit 2
LOGS=${LOGS:-$(mktemp -d)}
mkdir -p "$LOGS"

book_args=()
if [ -n "$OPENINGS" ]; then
  book_args=(--openings "$(realpath "$OPENINGS")" --book 1:off)
  [ "$MODE" = ladder ] && book_args+=(--book 2:off)
else
  book_args=(--book "1:$BOOK")
  [ "$MODE" = ladder ] && book_args+=(--book "2:$BOOK")
fi

# One line per match process: its log's stem, then the match.js arguments, quoted for xargs.
# The levels take turns in the plan, so a change in the machine's load falls on all of them.
plan=$LOGS/plan
: >"$plan"
seed=$RANDOM
parts=$(( (GAMES + CHUNK - 1) / CHUNK ))
for ((part = 1; part <= parts; part++)); do
  n=$(( part < parts ? CHUNK : GAMES - (parts - 1) * CHUNK ))
  for e in "${ELOS[@]}"; do
    if [ "$MODE" = stockfish ]; then
      opp=(--engine "$SF" --option 2:UCI_LimitStrength=true --option "2:UCI_Elo=$e" --option "2:Move Overhead=150")
    else
      opp=(--engine "$ZELPHYR uci" "${opp_opts[@]}")
    fi
    stem="$LOGS/${MODE}_${e}_$part"
    args=(--games "$n" --tc "$TC" --engine "$ZELPHYR uci" "${zel_opts[@]}" "${opp[@]}" "${book_args[@]}"
      --seed "$seed" --pgn "$stem.pgn")
    # Each chunk starts further down the openings file, so chunks do not replay each other.
    [ -n "$OPENINGS" ] && args+=(--openings-start $(( (part - 1) * CHUNK / 2 )))
    printf '%s %s\n' "${stem@Q}" "${args[*]@Q}" >>"$plan"
    seed=$((seed + 1))
  done
done

if [ "$MODE" = stockfish ]; then
  echo "strength: Zelphyr (${A_TEXT:-default options}) against stockfish at UCI_Elo ${ELOS[*]}, $GAMES games each"
else
  echo "strength: Zelphyr A (${A_TEXT:-default options}) against Zelphyr B (${B_TEXT:-default options}), $GAMES games"
fi
echo "strength: $TC, $([ -n "$OPENINGS" ] && echo "openings from $OPENINGS" || echo "book $BOOK"), $(wc -l <"$plan") matches of up to $CHUNK games, $JOBS at once, logs in $LOGS"
t0=$SECONDS
# shellcheck disable=SC2016
xargs -P "$JOBS" -L 1 sh -c 'stem=$1; shift; node tools/referee/match.js "$@" >"$stem.log" 2>&1' sh <"$plan"
wall=$((SECONDS - t0))

status=0
pool_args=()
all_logs=()
for e in "${ELOS[@]}"; do
  logs=("$LOGS/${MODE}_${e}"_*.log)
  all_logs+=("${logs[@]}")
  read -r w d l missing < <(
    for f in "${logs[@]}"; do grep -m1 '^wdl: engine1 ' "$f" || echo x; done |
      awk '$1 == "x" { m++; next } { w += $3; d += $4; l += $5 } END { print w + 0, d + 0, l + 0, m + 0 }')
  if [ "$missing" -gt 0 ]; then
    echo "strength: $missing match(es) against $e ended without a result, see $LOGS" >&2
    status=1
  fi
  [ $((w + d + l)) -gt 0 ] || continue
  if [ "$MODE" = stockfish ]; then
    echo "against stockfish $e: $(node tools/referee/elo.js "$w" "$d" "$l" --opponent "$e")"
    pool_args+=("$e:$w:$d:$l")
  elif [ "$e" = - ]; then
    echo "A against B: $(node tools/referee/elo.js "$w" "$d" "$l")"
  else
    echo "A against B ($e): $(node tools/referee/elo.js "$w" "$d" "$l" --opponent "$e")"
  fi
done
[ "${#pool_args[@]}" -gt 1 ] && node tools/referee/elo.js --pool "${pool_args[@]}" | grep '^pooled:'

# Distinct games say whether the openings vary enough to count every game as new evidence.
pgns=("$LOGS"/*.pgn)
if [ -e "${pgns[0]}" ]; then
  # One line per game: its start position and its moves; with "first", its first six moves each.
  games_of() {
    awk -v first="$1" 'BEGIN { RS = "" }
      /^\[/ { start = "startpos"; if (match($0, /\[FEN "[^"]*"\]/)) start = substr($0, RSTART, RLENGTH); next }
      { line = start; for (i = 1; i <= NF && (!first || i <= 18); i++) line = line " " $i; print line }' "${pgns[@]}"
  }
  echo "games: $(games_of 0 | sort -u | wc -l) distinct of $(games_of 0 | wc -l), $(games_of 1 | sort -u | wc -l) distinct first six moves"
fi

# Clock statistics by side, over every match: moves, average and longest think, lowest clock.
if [ "$MODE" = stockfish ]; then names=(zelphyr stockfish); else names=(zelphyr-A zelphyr-B); fi
for side in 1 2; do
  cat "${all_logs[@]}" 2>/dev/null | awk -v side="engine$side:" -v name="${names[side - 1]}" '
    $1 == side && $3 == "moves," { n += $2; t += $2 * $4; if ($7 > mx) mx = $7; if (lc == "" || $12 < lc) lc = $12 }
    END { if (n) printf "clock %s: %d moves, %d ms average, %d ms longest, lowest clock %s ms\n", name, n, t / n, mx, lc }'
done
# A game's length is its match's wall time over its games: every game plays on its own core.
cat "${all_logs[@]}" 2>/dev/null | awk -v wall="$wall" -v jobs="$JOBS" '
  $1 == "summary:" { g += $3 }
  $1 == "score:" { sub(/^\(/, "", $7); s += $7 }
  END { if (g) printf "time: %.1f s a game (%d games, %d s of matches), %d s in all with %d at once, %.1f games a minute\n", s / g, g, s, wall, jobs, 60 * g / (wall > 0 ? wall : 1) }'

faults=$(for f in "${all_logs[@]}"; do
  grep -A1000 '^FAULTS' "$f" 2>/dev/null | grep '^  ' | sed "s|^  |  $(basename "$f" .log): |"
done)
if [ -n "$faults" ]; then
  echo "strength: FAULTS (engine1 is Zelphyr, engine2 the opponent); the result above is not a measurement:"
  echo "$faults"
  status=1
fi
if [ $status -ne 0 ]; then
  echo "strength: FAILED, logs in $LOGS"
else
  echo "faults: none"
fi
exit $status
