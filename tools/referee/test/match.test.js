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

// Two games, 20 moves each side; an illegal move loses the game it falls in.
const results = [
  ['engine2 fails in game 1', 'none', 'illegal 3', '1 1 0', '1.5'], // engine1 wins as White
  ['engine2 fails in game 2', 'none', 'illegal 25', '1 1 0', '1.5'], // engine1 wins as Black
  ['engine1 fails in game 2', 'illegal 25', 'none', '0 1 1', '0.5'], // engine1 loses as Black
];
for (const [name, first, second, wdl, score] of results) {
  test(`engine1's wins, draws and losses when ${name}`, () => {
    const r = spawnSync('node', [match, '--games', '2', '--tc', '1+0.01', '--movecap', '20',
      '--engine', fake(first), '--engine', fake(second)], { encoding: 'utf8', timeout: 60000 });
    assert.strictEqual(r.status, 1, r.stdout);
    assert.match(r.stdout, new RegExp(`^wdl: engine1 ${wdl}$`, 'm'));
    assert.match(r.stdout, new RegExp(`^summary: games 2 score ${score} `, 'm'));
  });
}

test('each pair of games starts from the next opening, one game with each engine White', () => {
  const fs = require('node:fs');
  const os = require('node:os');
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'openings-')), 'openings.epd');
  const italian = 'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
  const queens = 'rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq -'; // EPD: no move counters
  fs.writeFileSync(file, `# two openings\n${italian}\n\n${queens} # queen's gambit\n`);
  // By game: the first position each engine was sent.
  const starts = (extra) => {
    const r = spawnSync('node', [match, '--games', '4', '--tc', '1+0.01', '--movecap', '10', '--verbose',
      '--openings', file, ...extra, '--engine', fake('none'), '--engine', fake('none')], { encoding: 'utf8', timeout: 60000 });
    assert.strictEqual(r.status, 0, r.stdout + r.stderr);
    const games = [];
    for (const line of r.stdout.split('\n')) {
      if (/ engine1 < ucinewgame$/.test(line)) games.push([null, null]);
      const m = / engine([12]) < position (.*?)(?: moves .*)?$/.exec(line);
      if (m && games.at(-1)[m[1] - 1] === null) games.at(-1)[m[1] - 1] = m[2];
    }
    return games;
  };
  const i = `fen ${italian}`;
  const q = `fen ${queens} 0 1`;
  assert.deepStrictEqual(starts([]), [[i, i], [i, i], [q, q], [q, q]]);
  assert.deepStrictEqual(starts(['--openings-start', '1']), [[q, q], [q, q], [i, i], [i, i]]);
  fs.writeFileSync(file, 'not a position\n');
  const bad = spawnSync('node', [match, '--openings', file, '--engine', fake('none'), '--engine', fake('none')], { encoding: 'utf8' });
  assert.strictEqual(bad.status, 2);
  assert.match(bad.stderr, /openings\.epd:1: /);
});

test('a fixed-time move over its time loses on time', () => {
  const r = run('slow', ['--movetime', '200']);
  assert.strictEqual(r.status, 1, r.out);
  assert.match(r.out, /lost on time: \d+ ms used with 200 ms allowed/);
  assert.match(r.out, /engine1 time 1 /);
  assert.match(r.out, /^wdl: engine1 0 0 1$/m);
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
