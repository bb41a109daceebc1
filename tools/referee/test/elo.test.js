// Elo differences and 95% margins against values worked out by hand from the logistic model
// and the trinomial variance of the observed wins, draws and losses.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { estimate, pool } = require('../elo.js');

const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 0.05, `${what}: ${actual}, expected ${expected}`);

// W, D, L -> Elo difference, lower and upper bound of the 95% interval, margin.
const cases = [
  [76, 0, 24, 200.24, 127.99, 292.90, 82.45], // the ladder's step: 76% is 200 points
  [90, 0, 10, 381.70, 289.62, 546.73, 128.55], // the interval stretches towards the far end
  [120, 30, 50, 126.97, 82.02, 176.42, 47.20],
  [10, 10, 10, 0, -104.56, 104.56, 104.56],
  [50, 0, 50, 0, -68.99, 68.99, 68.99],
  [25, 50, 25, 0, -48.46, 48.46, 48.46], // same score and games, but draws narrow the margin
];
for (const [w, d, l, diff, low, high, margin] of cases) {
  test(`${w}/${d}/${l} is ${diff} ± ${margin}`, () => {
    const e = estimate(w, d, l);
    assert.strictEqual(e.games, w + d + l);
    near(e.diff, diff, 'diff');
    near(e.low, low, 'low');
    near(e.high, high, 'high');
    near(e.margin, margin, 'margin');
    const mirror = estimate(l, d, w);
    near(mirror.diff, -diff, 'mirrored diff');
    near(mirror.margin, margin, 'mirrored margin');
  });
}

test('a clean sweep is infinite with no interval, not NaN', () => {
  const e = estimate(12, 0, 0);
  assert.strictEqual(e.diff, Infinity);
  assert.strictEqual(e.margin, Infinity);
  assert.strictEqual(estimate(0, 0, 12).diff, -Infinity);
});

// Opponents' ratings and W/D/L -> the one rating that fits them all, and its margin.
const pools = [
  [[[2000, 120, 30, 50]], 2126.97, 46.80], // one match: its own Elo difference
  [[[1800, 40, 20, 20], [2000, 20, 20, 40], [2200, 5, 15, 60]], 1901.55, 42.26],
  [[[1800, 10, 0, 0], [2000, 5, 0, 5]], 2105.32, 152.15], // a sweep still counts
];
for (const [matches, rating, margin] of pools) {
  test(`pooled ${matches.map((m) => m.join(':')).join(' ')} is ${rating} ± ${margin}`, () => {
    const p = pool(matches.map(([r, w, d, l]) => ({ rating: r, w, d, l })));
    near(p.rating, rating, 'rating');
    near(p.margin, margin, 'margin');
  });
}

test('the command line adds the opponent rating and refuses bad counts', () => {
  const elo = path.join(__dirname, '..', 'elo.js');
  const r = spawnSync('node', [elo, '120', '30', '50', '--opponent', '2000'], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.match(r.stdout, /games 200 {2}W\/D\/L 120\/30\/50 {2}score 67\.5% {2}Elo \+127 ± 47 .* rating 2127 ± 47 \(2082 to 2176\)/);
  const p = spawnSync('node', [elo, '--pool', '1800:40:20:20', '2000:20:20:40'], { encoding: 'utf8' });
  assert.strictEqual(p.status, 0, p.stderr);
  assert.match(p.stdout, /^against 1800: games 80 .* rating 1889 ± 68 /m);
  assert.match(p.stdout, /^pooled: games 160 {2}score 50\.0% {2}rating 1900 ± \d+ \(95%\)$/m);
  for (const bad of [['1', '2'], ['0', '0', '0'], ['1', '-1', '2'], ['1', '2', '3', '--opponent', 'x'], ['--pool', '2000:1:2'], ['--pool', '2000:0:0:0']]) {
    assert.strictEqual(spawnSync('node', [elo, ...bad]).status, 2, bad.join(' '));
  }
});
