#!/usr/bin/env node
// A scripted UCI engine for testing the referee: plays the first legal move,
// except for the one fault its argument names. With `script MOVE...` it offers
// UCI_Chess960 and plays the script's move for the ply it is asked about, whatever it is.
'use strict';
const readline = require('readline');
const { Chess } = require('chess.js');

const fault = process.argv[2] || 'none';
// The illegal move comes on this move of the process, so a later game can be the faulty one.
const illegalAt = Number(process.argv[3] || 3);
const script = fault === 'script' ? process.argv.slice(3) : null;
let ply = 0;
let chess = new Chess();
let moveCount = 0;
let ponderPending = null;
const out = (line) => process.stdout.write(`${line}\n`);
const uci = (m) => m.from + m.to + (m.promotion || '');

function answer() {
  if (script) {
    out(`info depth 1 score cp 0 pv ${script[ply]}`);
    return out(`bestmove ${script[ply]}`);
  }
  moveCount++;
  const moves = chess.moves({ verbose: true });
  const best = uci(moves[0]);
  if (fault === 'badpv' && moveCount === 3) out(`info depth 1 score cp 0 pv ${best} ${best}`);
  else out(`info depth 1 score cp 0 pv ${best}`);
  if (fault === 'illegal' && moveCount === illegalAt) return out('bestmove e1e8');
  chess.move(moves[0]);
  const replies = chess.moves({ verbose: true });
  chess.undo();
  out(`bestmove ${best}${replies.length ? ` ponder ${uci(replies[0])}` : ''}`);
  if (fault === 'double' && moveCount === 3) out(`bestmove ${best}`);
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const t = line.trim().split(/\s+/);
  switch (t[0]) {
    case 'uci':
      out('id name Fake');
      out('option name Ponder type check default false');
      if (script) out('option name UCI_Chess960 type check default false');
      out('uciok');
      break;
    case 'isready': out('readyok'); break;
    case 'position': {
      const at = t.indexOf('moves');
      ply = at > 0 ? t.length - at - 1 : 0;
      if (script) break;
      chess = t[1] === 'fen' ? new Chess(t.slice(2, at > 0 ? at : undefined).join(' ')) : new Chess();
      if (at > 0) for (const m of t.slice(at + 1)) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
      break;
    }
    case 'go':
      if (t[1] === 'ponder') {
        ponderPending = true;
        if (fault === 'ponderearly') answer();
        break;
      }
      if (fault === 'slow' && moveCount === 2) setTimeout(answer, 1500);
      else answer();
      break;
    case 'ponderhit':
    case 'stop':
      if (ponderPending && fault !== 'ponderearly') answer();
      ponderPending = null;
      break;
    case 'quit': process.exit(0);
  }
});
