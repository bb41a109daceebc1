// The 960 start positions, the 960 rules the referee judges by, and refereed 960 games.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const { backRank, startFen } = require('../chess960');
const { loadChess960 } = require('../rules960');

const dir = path.join(__dirname, '..');
const match = path.join(dir, 'match.js');
const fake = path.join(__dirname, 'fake-engine.js');
const STOCKFISH = '/usr/games/stockfish';
const all = [...Array(960).keys()].map((n) => backRank(n));

const sq = (name) => (name.charCodeAt(1) - 49) * 8 + name.charCodeAt(0) - 97;
const sqName = (square) => 'abcdefgh'[square % 8] + (Math.floor(square / 8) + 1);
/** The castling rights as Shredder-FEN letters, sorted. */
function rookFiles(chess) {
  return [...chess.pos.castles.castlingRights].map((q) => {
    const file = 'abcdefgh'[q % 8];
    return q < 8 ? file.toUpperCase() : file;
  }).sort().join('');
}

test('the generator numbers the start positions as the standard numbering does', () => {
  for (const [n, rank] of [[0, 'BBQNNRKR'], [518, 'RNBQKBNR'], [959, 'RKRNNQBB'], [709, 'RKBBQNNR']]) {
    assert.strictEqual(backRank(n), rank, `position ${n}`);
  }
  assert.strictEqual(startFen(518), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1');
  assert.strictEqual(startFen(518, { xfen: true }), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  assert.strictEqual(startFen(0), 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1');
  assert.throws(() => backRank(960), RangeError);
});

test('the 960 arrangements are distinct and each obeys the rules of the variant', () => {
  assert.strictEqual(new Set(all).size, 960);
  for (const rank of all) {
    assert.strictEqual([...rank].sort().join(''), 'BBKNNQRR', rank);
    const bishops = [...rank].flatMap((p, f) => (p === 'B' ? [f] : []));
    assert.strictEqual((bishops[0] + bishops[1]) % 2, 1, `bishops on one colour in ${rank}`);
    assert.match(rank, /R.*K.*R/, 'the king stands between the rooks');
  }
});

test('the shipped openings file is the generator output, every line read by the 960 rules', async () => {
  const lines = fs.readFileSync(path.join(dir, 'chess960.fen'), 'utf8').trimEnd().split('\n');
  assert.deepStrictEqual(lines, all.map((_, n) => startFen(n)));
  const Chess960 = await loadChess960();
  for (const fen of lines) {
    const chess = new Chess960(fen);
    assert.strictEqual(rookFiles(chess).length, 4, fen);
    assert.strictEqual(rookFiles(new Chess960(fen.replace(/ \S+ - 0 1$/, ' KQkq - 0 1'))), rookFiles(chess), 'X-FEN reads alike');
  }
});

// Stockfish as a black box: its `go perft 1` lists the legal moves, castling as king takes rook.
function stockfish() {
  const proc = spawn(STOCKFISH, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = readline.createInterface({ input: proc.stdout });
  let waiting = null;
  let got = [];
  lines.on('line', (line) => {
    got.push(line);
    if (waiting && waiting.done(line)) {
      const w = waiting;
      waiting = null;
      w.resolve(got);
      got = [];
    }
  });
  const ask = (text, done) => new Promise((resolve) => {
    got = [];
    waiting = { resolve, done };
    proc.stdin.write(`${text}\n`);
  });
  proc.stdin.write('setoption name UCI_Chess960 value true\n');
  return {
    async moves(fen, moves) {
      const out = await ask(`position fen ${fen} moves ${moves.join(' ')}\ngo perft 1`, (l) => l.startsWith('Nodes searched'));
      return out.filter((l) => /^[a-h][1-8][a-h][1-8][qrbn]?: 1$/.test(l)).map((l) => l.split(':')[0]).sort();
    },
    async state(fen, moves) {
      const out = await ask(`position fen ${fen} moves ${moves.join(' ')}\nd`, (l) => l.startsWith('Checkers'));
      return out.find((l) => l.startsWith('Fen: ')).slice(5).split(' ');
    },
    quit() { proc.stdin.end('quit\n'); },
  };
}

test('the 960 rules list the moves that stockfish lists, over random games from every start',
  { skip: !fs.existsSync(STOCKFISH) && `${STOCKFISH} is not installed` }, async () => {
    const Chess960 = await loadChess960();
    const sf = stockfish();
    let s = 960;
    const random = () => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 4294967296);
    let castles = 0;
    try {
      for (let n = 0; n < 960; n++) {
        const fen = startFen(n);
        const chess = new Chess960(fen);
        const played = [];
        // Every start at once; one in eight played out, castling four times in five when it is there.
        for (let ply = 0; ply < (n % 8 === 0 ? 120 : 1); ply++) {
          const ours = chess.moves().map((m) => m.from + m.to + (m.promotion || '')).sort();
          assert.deepStrictEqual(ours, await sf.moves(fen, played), `moves after ${fen} moves ${played.join(' ')}`);
          if (!ours.length || chess.isThreefoldRepetition() || chess.isDrawByFiftyMoves() || chess.isInsufficientMaterial()) break;
          const king = sqName(chess.pos.board.kingOf(chess.pos.turn));
          const castle = ours.filter((m) => m.startsWith(king) && chess.pos.board[chess.pos.turn].has(sq(m.slice(2, 4))));
          const text = castle.length && random() < 0.8 ? castle[0] : ours[Math.floor(random() * ours.length)];
          if (castle.includes(text)) castles++;
          chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
          played.push(text);
          // The board, side to move and castling rights after the move, as stockfish has them.
          const [board, turn, rights] = await sf.state(fen, played);
          const [ourBoard, ourTurn] = chess.fen().split(' ');
          assert.deepStrictEqual([ourBoard, ourTurn], [board, turn], `after ${fen} moves ${played.join(' ')}`);
          assert.strictEqual(rookFiles(chess), rights === '-' ? '' : [...rights].sort().join(''), `rights after ${played.join(' ')}`);
        }
      }
    } finally {
      sf.quit();
    }
    assert.ok(castles > 100, `only ${castles} castles played`);
  });

// ------------------------------------------------------------------ refereed games

function referee(fen, moves, extra = []) {
  const dirTmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ref960-'));
  const openings = path.join(dirTmp, 'openings.fen');
  const pgn = path.join(dirTmp, 'games.pgn');
  fs.writeFileSync(openings, `${fen}\n`);
  const engine = `node ${fake} script ${moves.join(' ')}`;
  const r = spawnSync('node', [match, '--variant', 'chess960', '--openings', openings, '--games', '1',
    '--tc', '5+0.1', '--movecap', String(Math.max(1, Math.ceil(moves.length / 2))), '--pgn', pgn,
    '--engine', engine, '--engine', engine, ...extra], { encoding: 'utf8', timeout: 60000 });
  const games = fs.existsSync(pgn) ? fs.readFileSync(pgn, 'utf8') : '';
  fs.rmSync(dirTmp, { recursive: true });
  return { status: r.status, out: r.stdout + r.stderr, pgn: games };
}

// Each castle is the king taking its own rook, in the cases that trip a standard-chess mind.
const accepted = [
  ['the king stays, the rook jumps to f', 101, 'f1e3 f8e6 g1h1 g8h8', /2\. O-O O-O/],
  ['king and rook swap; the king moves past a rook that stays', 103,
    'f1g1 e8d6 a2a3 b7b6 h2h3 c8b7 b2b3 f8d8', /1\. O-O .* O-O-O/],
  ['the king steps away from the corner rook', 709, 'd2d4 d7d5 e2e4 e7e5 c1e3 c8e6 d1g4 d8g5 b1a1 b8a8',
    /5\. O-O-O O-O-O/],
  ['the standard arrangement castles as king takes rook', 518,
    'e2e4 e7e5 g1f3 b8c6 f1c4 d7d6 e1h1 c8g4 d2d3 d8d7 b1c3 e8a8', /4\. O-O .* 6\. Nc3 O-O-O/],
];
for (const [name, n, script, castles] of accepted) {
  test(`a 960 game with castling is accepted: ${name}`, () => {
    const moves = script.split(' ');
    const r = referee(startFen(n), moves);
    assert.strictEqual(r.status, 0, r.out);
    assert.match(r.out, new RegExp(`game 1: .*, opening line 1: 1/2-1/2 by adjudicated .*, ${moves.length} plies`));
    assert.match(r.pgn, /\[Variant "Chess960"\]\n\[SetUp "1"\]\n\[FEN "[^"]+ w [A-Ha-h]{4} - 0 1"\]/);
    assert.match(r.pgn, castles);
  });
}

const refused = [
  ['a castle in standard notation', 518, 'e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1',
    /engine1: illegal bestmove e1g1 .* \(a 960 castle is sent as king takes rook: e1h1\)/],
  ['a castle through an attacked square', 518, 'g2g3 b7b6 f1g2 c8a6 e2e3 e7e6 g1f3 b8c6 e1h1',
    /engine1: illegal bestmove e1h1/],
  ['a castle onto occupied squares', 709, 'b1a1', /engine1: illegal bestmove b1a1/],
  ['a castle with a rook that has moved', 101, 'f1e3 f8e6 h2h3 a7a6 h1h2 b7b6 h2h1 c7c6 g1h1',
    /engine1: illegal bestmove g1h1/],
];
for (const [name, n, script, expected] of refused) {
  test(`the referee refuses ${name}`, () => {
    const r = referee(startFen(n), script.split(' '), ['--movecap', '30']);
    assert.strictEqual(r.status, 1, r.out);
    assert.match(r.out, expected);
    assert.match(r.out, /engine1 time 0 hangs 0 crashes 0 illegal 1/);
  });
}

test('a 960 match refuses an engine without UCI_Chess960, and one without openings', () => {
  const openings = path.join(dir, 'chess960.fen');
  let r = spawnSync('node', [match, '--variant', 'chess960', '--openings', openings,
    '--engine', `node ${fake} none`, '--engine', `node ${fake} none`], { encoding: 'utf8', timeout: 60000 });
  assert.strictEqual(r.status, 1, r.stdout + r.stderr);
  assert.match(r.stderr, /engine1 \(.*\) has no UCI_Chess960 option/);
  r = spawnSync('node', [match, '--variant', 'fischerandom', '--engine', 'x', '--engine', 'y'], { encoding: 'utf8' });
  assert.strictEqual(r.status, 2);
  assert.match(r.stderr, /needs --openings FILE/);
});

test('each opening is played once with each colour, in file order or shuffled by the seed', () => {
  const dirTmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ref960-'));
  const openings = path.join(dirTmp, 'openings.fen');
  fs.writeFileSync(openings, '# two standard positions\n'
    + 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n\n'
    + 'rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n');
  const pgn = path.join(dirTmp, 'games.pgn');
  const lineOrder = (extra) => {
    const r = spawnSync('node', [match, '--openings', openings, '--games', '4', '--tc', '1+0.01', '--movecap', '4',
      '--engine', `node ${fake} none`, '--engine', `node ${fake} none`, ...extra], { encoding: 'utf8', timeout: 60000 });
    assert.strictEqual(r.status, 0, r.stdout + r.stderr);
    return [...r.stdout.matchAll(/^game \d+: .*, opening line (\d+):/gm)].map((m) => Number(m[1]));
  };
  assert.deepStrictEqual(lineOrder(['--pgn', pgn]), [2, 2, 4, 4]);
  const games = fs.readFileSync(pgn, 'utf8').trim().split(/\n\n(?=\[)/);
  assert.strictEqual(games.length, 4);
  assert.match(games[2], /\[SetUp "1"\]\n\[FEN "rnbqkbnr\/pppppppp\/8\/8\/3P4\/8\/PPP1PPPP\/RNBQKBNR b KQkq - 0 1"\]\n\n1\. \.\.\. /);
  for (const game of games) {
    const result = /\[Result "([^"]+)"\]/.exec(game)[1];
    assert.ok(game.endsWith(` ${result}`) && !game.endsWith(` ${result} ${result}`), `one result after the moves:\n${game}`);
  }
  const shuffled = [1, 2, 3, 4, 5, 6].map((seed) => lineOrder(['--openings-order', 'random', '--seed', String(seed)]));
  for (const order of shuffled) assert.ok(order[0] === order[1] && order[2] === order[3] && order[0] !== order[2], order);
  assert.ok(shuffled.some((o) => o[0] === 4), 'the shuffle never moves the second opening first');
  fs.rmSync(dirTmp, { recursive: true });
});
