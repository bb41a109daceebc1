#!/usr/bin/env node
// The Elo difference that a match's wins, draws and losses imply, with a 95% interval.
//
//   node elo.js W D L [--opponent RATING]
//   node elo.js --pool RATING:W:D:L...    one rating from matches against several known ratings
//
// Logistic model: a side that scores s per game is elo(s) = -400 log10(1/s - 1) above its
// opponent. The per-game variance is the trinomial one of the observed W/D/L (draws count, so
// a drawish match is measured tighter than a coin-flip model would say); the interval is the
// normal one on the score, z = 1.96, mapped through elo(). The margin printed is half its width,
// as other match tools print it; the interval itself is not symmetric away from 50%, and a
// match won or lost in every game has none.
'use strict';

const Z95 = 1.959963984540054;

/** Elo difference of a side scoring s (0..1) per game; +-Infinity at the ends. */
function elo(s) {
  if (s <= 0) return -Infinity;
  if (s >= 1) return Infinity;
  return -400 * Math.log10(1 / s - 1);
}

/** { games, score, diff, low, high, margin } for w wins, d draws and l losses. */
function estimate(w, d, l) {
  const n = w + d + l;
  if (!(n > 0)) throw new Error('no games');
  const s = (w + d / 2) / n;
  const variance = (w / n) + (d / n) / 4 - s * s; // E[x^2] - E[x]^2 with x in {1, 1/2, 0}
  const se = Math.sqrt(Math.max(0, variance) / n);
  const low = elo(s - Z95 * se);
  const high = elo(s + Z95 * se);
  // A clean sweep has no observed spread, so no finite interval.
  const margin = Number.isFinite(low) && Number.isFinite(high) ? (high - low) / 2 : Infinity;
  return { games: n, score: s, diff: elo(s), low, high, margin };
}

const fmt = (x, sign) => {
  if (x === Infinity) return sign ? '+inf' : 'inf';
  if (x === -Infinity) return '-inf';
  const r = Math.round(x);
  return sign && r >= 0 ? `+${r}` : String(r);
};

/** The one-line report strength.sh prints; the implied rating when the opponent's is known. */
function report(w, d, l, opponent) {
  const e = estimate(w, d, l);
  let text = `games ${e.games}  W/D/L ${w}/${d}/${l}  score ${(100 * e.score).toFixed(1)}%  ` +
    `Elo ${fmt(e.diff, true)} ± ${fmt(e.margin)} (95%: ${fmt(e.low, true)} to ${fmt(e.high, true)})`;
  if (opponent !== undefined) {
    text += `  rating ${fmt(opponent + e.diff)} ± ${fmt(e.margin)} (${fmt(opponent + e.low)} to ${fmt(opponent + e.high)})`;
  }
  return text;
}

/**
 * The one rating that matches several matches against opponents of known ratings, each
 * { rating, w, d, l }: the R at which the expected total score equals the actual one (the
 * logistic model's maximum likelihood). Its 95% margin is the spread of the total score (each
 * match's trinomial variance) divided by the slope of the expected score at R.
 */
function pool(matches) {
  const games = matches.reduce((n, m) => n + m.w + m.d + m.l, 0);
  if (!(games > 0)) throw new Error('no games');
  const actual = matches.reduce((t, m) => t + m.w + m.d / 2, 0);
  const expected = (r) => matches.reduce((t, m) => t + (m.w + m.d + m.l) / (1 + 10 ** ((m.rating - r) / 400)), 0);
  let rating;
  if (actual <= 0) rating = -Infinity;
  else if (actual >= games) rating = Infinity;
  else {
    let lo = -10000;
    let hi = 10000;
    for (let k = 0; k < 100; k++) {
      const mid = (lo + hi) / 2;
      if (expected(mid) < actual) lo = mid;
      else hi = mid;
    }
    rating = (lo + hi) / 2;
  }
  let variance = 0;
  let slope = 0;
  for (const m of matches) {
    const n = m.w + m.d + m.l;
    if (!n) continue;
    const s = (m.w + m.d / 2) / n;
    variance += n * Math.max(0, m.w / n + m.d / n / 4 - s * s);
    const p = 1 / (1 + 10 ** ((m.rating - rating) / 400));
    slope += n * p * (1 - p) * Math.LN10 / 400;
  }
  const margin = Number.isFinite(rating) && slope > 0 ? Z95 * Math.sqrt(variance) / slope : Infinity;
  return { games, score: actual / games, rating, margin };
}

module.exports = { elo, estimate, report, pool };

if (require.main === module) {
  const argv = process.argv.slice(2);
  if (argv[0] === '--pool') {
    const matches = argv.slice(1).map((t) => {
      const f = t.split(':').map(Number);
      if (f.length !== 4 || !f.every(Number.isFinite) || f.slice(1).some((x) => !Number.isInteger(x) || x < 0)) {
        process.stderr.write(`elo.js: --pool wants RATING:W:D:L, not ${t}\n`);
        process.exit(2);
      }
      return { rating: f[0], w: f[1], d: f[2], l: f[3] };
    });
    if (!matches.length || !matches.some((m) => m.w + m.d + m.l > 0)) {
      process.stderr.write('usage: node elo.js --pool RATING:W:D:L...\n');
      process.exit(2);
    }
    for (const m of matches) if (m.w + m.d + m.l) console.log(`against ${m.rating}: ${report(m.w, m.d, m.l, m.rating)}`);
    const p = pool(matches);
    console.log(`pooled: games ${p.games}  score ${(100 * p.score).toFixed(1)}%  rating ${fmt(p.rating)} ± ${fmt(p.margin)} (95%)`);
    process.exit(0);
  }
  let opponent;
  const at = argv.indexOf('--opponent');
  if (at >= 0) {
    opponent = Number(argv[at + 1]);
    argv.splice(at, 2);
  }
  const counts = argv.map(Number);
  if (counts.length !== 3 || !counts.every((x) => Number.isInteger(x) && x >= 0) || counts[0] + counts[1] + counts[2] === 0 ||
      (opponent !== undefined && !Number.isFinite(opponent))) {
    process.stderr.write('usage: node elo.js WINS DRAWS LOSSES [--opponent RATING]\n');
    process.exit(2);
  }
  console.log(report(counts[0], counts[1], counts[2], opponent));
}
