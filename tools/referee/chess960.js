#!/usr/bin/env node
// The 960 start positions by their standard numbers (518 is the usual arrangement).
//
//   node chess960.js            # all 960 FENs, number 0 first, castling field as Shredder-FEN (HAha)
//   node chess960.js --xfen     # the same with X-FEN castling fields (KQkq)
//   node chess960.js 518        # one position
'use strict';

// Where the two knights go among the five squares left after bishops and queen.
const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

/** White's back rank of start position n, a to h, as upper-case letters. */
function backRank(n) {
  if (!Number.isInteger(n) || n < 0 || n > 959) throw new RangeError(`no 960 position ${n}`);
  const rank = Array(8).fill(null);
  rank[2 * (n % 4) + 1] = 'B'; // b1, d1, f1, h1 are light
  rank[2 * (Math.floor(n / 4) % 4)] = 'B';
  const free = () => rank.flatMap((p, file) => (p ? [] : [file]));
  rank[free()[Math.floor(n / 16) % 6]] = 'Q';
  const left = free();
  for (const k of KNIGHTS[Math.floor(n / 96)]) rank[left[k]] = 'N';
  const [r1, k, r2] = free();
  rank[r1] = 'R';
  rank[k] = 'K';
  rank[r2] = 'R';
  return rank.join('');
}

/** The FEN of start position n; castling as rook files (HAha) or, with xfen, as KQkq. */
function startFen(n, { xfen = false } = {}) {
  const white = backRank(n);
  const files = [...white].flatMap((p, file) => (p === 'R' ? ['abcdefgh'[file]] : []));
  const castling = xfen ? 'KQkq' : `${files[1].toUpperCase()}${files[0].toUpperCase()}${files[1]}${files[0]}`;
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w ${castling} - 0 1`;
}

module.exports = { backRank, startFen };

if (require.main === module) {
  const args = process.argv.slice(2);
  const xfen = args.includes('--xfen');
  const numbers = args.filter((a) => a !== '--xfen');
  const list = numbers.length ? numbers.map(Number) : [...Array(960).keys()];
  for (const n of list) process.stdout.write(`${startFen(n, { xfen })}\n`);
}
