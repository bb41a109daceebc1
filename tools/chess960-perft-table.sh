#!/usr/bin/env bash
# Writes tests/data/chess960.epd: the positions of zelphyr-perft --chess960-positions (the 960
# start positions, then random continuations that have lost part of their castling rights)
# with their perft counts as Debian's stockfish gives them in Chess960 mode. Every start
# position gets depths 1 to 3, every fifteenth one and the continuations depths 4 and 5 too.
#
# Usage: tools/chess960-perft-table.sh [OUTPUT]   (default tests/data/chess960.epd)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-tests/data/chess960.epd}
SF=${STOCKFISH:-/usr/games/stockfish}
[ -x "$SF" ] || { echo "stockfish is needed (Debian: apt-get install stockfish)" >&2; exit 1; }
[ -x build/zelphyr-perft ] || { echo "build zelphyr-perft first" >&2; exit 1; }

positions=$(mktemp)
counts=$(mktemp)
trap 'rm -f "$positions" "$counts"' EXIT
build/zelphyr-perft --chess960-positions > "$positions"

# One stockfish answers every count in turn: perft runs to its end before the next line is read.
awk '{ d = (NR > 960 || (NR - 1) % 15 == 0) ? 5 : 3
       for (i = 1; i <= d; i++) printf "position fen %s\ngo perft %d\n", $0, i }
     BEGIN { print "setoption name UCI_Chess960 value true" }
     END { print "quit" }' "$positions" |
  "$SF" 2>/dev/null | awk '/^Nodes searched/ { print $3 }' > "$counts"

awk -v counts="$counts" '{ d = (NR > 960 || (NR - 1) % 15 == 0) ? 5 : 3
       line = $0
       for (i = 1; i <= d; i++) {
         if ((getline n < counts) <= 0) { print "stockfish gave too few counts" > "/dev/stderr"; exit 1 }
         line = line " ;D" i " " n
       }
       print line }' "$positions" > "$OUT"
echo "$(wc -l < "$OUT") positions written to $OUT"
