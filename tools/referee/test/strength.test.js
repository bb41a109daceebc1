// tools/strength.sh adds up its matches and fails on any fault, shown with scripted engines.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.join(__dirname, '..', '..', 'strength.sh');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strength-'));

/** An executable that stands in for the engine binary: `X uci` starts a fake engine. */
function engine(fault) {
  const file = path.join(dir, `engine-${fault}`);
  fs.writeFileSync(file, `#!/bin/sh\nexec node ${path.join(__dirname, 'fake-engine.js')} ${fault}\n`, { mode: 0o755 });
  return file;
}

function run(fault, args, env = {}) {
  const r = spawnSync('bash', [script, ...args], {
    encoding: 'utf8', timeout: 120000,
    env: { ...process.env, ZELPHYR: engine(fault), TC: '1+0.01', CHUNK: '2', JOBS: '2', ...env },
  });
  return { status: r.status, out: r.stdout + r.stderr };
}

test('the matches of a ladder add up to one result', () => {
  // Two fake engines that play their first legal move repeat the position: every game a draw.
  const r = run('none', ['ladder', '1500', '6', 'Hash=8', 'vs', 'Hash=16'], { BOOK: 'off' });
  assert.strictEqual(r.status, 0, r.out);
  assert.match(r.out, /3 matches of up to 2 games/);
  assert.match(r.out, /^A against B \(1500\): games 6 {2}W\/D\/L 0\/6\/0 {2}score 50\.0% {2}Elo \+0 ± 0 .* rating 1500 /m);
  assert.match(r.out, /^games: 1 distinct of 6/m);
  assert.match(r.out, /^time: .* s a game \(6 games, /m);
  assert.match(r.out, /^faults: none$/m);
});

test('a fault fails the run and is listed with its match', () => {
  const r = run('illegal', ['ladder', '-', '2', 'vs']);
  assert.strictEqual(r.status, 1, r.out);
  assert.match(r.out, /^strength: FAULTS /m);
  assert.match(r.out, /^ {2}ladder_-_1: engine[12]: illegal bestmove e1e8 /m);
  assert.match(r.out, /^strength: FAILED/m);
});

test('bad arguments are refused before any game', () => {
  for (const args of [['stockfish', '1000', '10'], ['ladder', '-', '10', 'Hash=8'], ['ladder', '-', '0', 'vs'], ['stockfish', '1500', '4', 'Hash']]) {
    const r = run('none', args);
    assert.strictEqual(r.status, 2, `${args.join(' ')}: ${r.out}`);
  }
  assert.strictEqual(run('none', ['ladder', '-', '4', 'vs'], { CHUNK: '3' }).status, 2);
});
