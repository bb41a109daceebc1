#!/usr/bin/env node
// Writes a file of balanced opening positions for match.js --openings, from the engine's own
// book: each book line cut after PLIES plies, repeats removed, and only the positions that a
// fixed-depth search of the engine scores within MARGIN centipawns of equal.
//
//   node make-openings.js ENGINE_CMD [--plies 8] [--depth 10] [--margin 50] > openings.fen
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');

function parse(argv) {
  const a = { engine: null, plies: 8, depth: 10, margin: 50 };
  for (let k = 0; k < argv.length; k++) {
    const flag = argv[k];
    if (['--plies', '--depth', '--margin'].includes(flag)) a[flag.slice(2)] = parseInt(argv[++k], 10);
    else if (!a.engine) a.engine = flag;
    else throw new Error(`unknown argument ${flag}`);
  }
  if (!a.engine || !(a.plies > 0 && a.depth > 0 && a.margin >= 0)) {
    process.stderr.write('usage: node make-openings.js ENGINE_CMD [--plies N] [--depth N] [--margin CP]\n');
    process.exit(2);
  }
  return a;
}

/** Unique positions after `plies` plies of each book line long enough, in book order. */
function bookPositions(bookText, plies) {
  const seen = new Map();
  for (const raw of bookText.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const chess = new Chess();
    const sans = line.split(/\s+/).map((m) => m.replace(/^[o0]-[o0]-[o0]/i, 'O-O-O').replace(/^[o0]-[o0]/i, 'O-O'));
    if (sans.length < plies) continue;
    try {
      for (const san of sans.slice(0, plies)) chess.move(san);
    } catch {
      continue; // a line the book itself would refuse
    }
    // Counters aside, the same placement reached by another order is the same opening.
    const key = chess.fen().split(' ').slice(0, 4).join(' ');
    if (!seen.has(key)) seen.set(key, { fen: chess.fen(), line: sans.slice(0, plies).join(' ') });
  }
  return [...seen.values()];
}

/** The engine's score in centipawns for the side to move, from `go depth`; null for a mate. */
function scorer(cmd) {
  const proc = spawn('sh', ['-c', `exec ${cmd}`], { stdio: ['pipe', 'pipe', 'inherit'] });
  let pending = '';
  let waiter = null;
  const lines = [];
  proc.stdout.on('data', (chunk) => {
    pending += chunk;
    let nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
      lines.push(pending.slice(0, nl).trim());
      pending = pending.slice(nl + 1);
    }
    if (waiter) waiter();
  });
  const until = (word) => new Promise((resolve) => {
    const look = () => {
      const at = lines.findIndex((l) => l.split(' ')[0] === word);
      if (at < 0) { waiter = look; return; }
      waiter = null;
      resolve(lines.splice(0, at + 1));
    };
    look();
  });
  const send = (text) => proc.stdin.write(`${text}\n`);
  return {
    async start() { send('uci'); await until('uciok'); },
    async score(fen, depth) {
      send('ucinewgame');
      send(`position fen ${fen}`);
      send(`go depth ${depth}`);
      const out = await until('bestmove');
      const last = out.filter((l) => / score (cp|mate) /.test(l)).pop();
      const m = / score (cp|mate) (-?\d+)/.exec(last || '');
      return m && m[1] === 'cp' ? Number(m[2]) : null;
    },
    quit() { send('quit'); },
  };
}

async function main() {
  const a = parse(process.argv.slice(2));
  const book = fs.readFileSync(path.join(__dirname, '..', '..', 'resources', 'book.txt'), 'utf8');
  const positions = bookPositions(book, a.plies);
  const engine = scorer(a.engine);
  await engine.start();
  const kept = [];
  for (const p of positions) {
    const cp = await engine.score(p.fen, a.depth);
    if (cp !== null && Math.abs(cp) <= a.margin) kept.push({ ...p, cp });
  }
  engine.quit();
  console.log(`# ${kept.length} of ${positions.length} positions after ${a.plies} plies of the lines of resources/book.txt,`);
  console.log(`# those within ${a.margin} cp of equal at depth ${a.depth} (score for the side to move):`);
  console.log(`#   node tools/referee/make-openings.js "build/zelphyr uci" --plies ${a.plies} --depth ${a.depth} --margin ${a.margin}`);
  for (const p of kept) console.log(`${p.fen} # ${p.line} (${p.cp > 0 ? '+' : ''}${p.cp})`);
}

main().catch((err) => {
  console.error(`make-openings.js: ${err.stack || err}`);
  process.exit(1);
});
