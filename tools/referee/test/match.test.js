// The referee must pass clean games and name every kind of fault it is meant to catch.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const match = path.join(__dirname, '..', 'match.js');
const fake = (fault) => `node ${path.join(__dirname, 'fake-engine.js')} ${fault}`;

function run(fault, extra = []) {
  const r = spawnSync('node', [match, '--games', '1', '--tc', '1+0.01', '--movecap', '20',
    '--engine', fake(fault), '--engine', fake('none'), ...extra], { encoding: 'utf8', timeout: 60000 });
  return { status: r.status, out: r.stdout + r.stderr };
}

test('a clean game ends in a result with no fault', () => {
  const r = run('none', ['--ponder', '1:1']);
  assert.strictEqual(r.status, 0, r.out);
  assert.match(r.out, /game 1: .* by (checkmate|stalemate|threefold repetition|insufficient material|fifty-move rule|adjudicated at move 20)/);
  assert.match(r.out, /no faults/);
});

test('fixed-time, node and moves-to-go games run clean', () => {
  for (const extra of [['--movetime', '50'], ['--nodes', '100'], ['--tc', '10/1'], ['--depth', '3', '--ponder', '1:1']]) {
    const r = run('none', extra);
    assert.strictEqual(r.status, 0, r.out);
    assert.match(r.out, /summary: games 1 score .* faults 0 0/);
  }
});

test('a fixed-time move over its time loses on time', () => {
  const r = run('slow', ['--movetime', '200']);
  assert.strictEqual(r.status, 1, r.out);
  assert.match(r.out, /lost on time: \d+ ms used with 200 ms allowed/);
  assert.match(r.out, /engine1 time 1 /);
});

const faults = [
  ['illegal', [], /illegal bestmove e1e8/],
  ['slow', [], /lost on time/],
  ['double', [], /bestmove without a go/],
  ['badpv', [], /illegal PV move/],
  ['ponderearly', ['--ponder', '1:1'], /bestmove while pondering/],
];
for (const [fault, extra, expected] of faults) {
  test(`the referee reports ${fault}`, () => {
    const r = run(fault, extra);
    assert.strictEqual(r.status, 1, r.out);
    assert.match(r.out, expected);
  });
}
