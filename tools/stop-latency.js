#!/usr/bin/env node
// The time from "stop" to "bestmove" as a GUI sees it: Zelphyr under "go infinite" on the bench
// positions in turn, stopped after a while, many times over; prints the median and the worst.
//
//   node tools/stop-latency.js [--threads N] [--runs N] [--think MS] [--engine "CMD"]
//   defaults: 14 threads, 100 runs, 300 ms of thinking before each stop, build/zelphyr uci
'use strict';
const { spawn } = require('child_process');
const path = require('path');
const readline = require('readline');

const FENS = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
  'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  'r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10',
  'rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8',
  'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1',
  '2r3k1/pp3ppp/2n1b3/3p4/3P4/2N1B3/PP3PPP/2R3K1 w - - 0 1',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
  'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8',
  '8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1',
  '8/8/4k3/8/2p5/8/B2K4/8 w - - 0 1',
];

const args = { threads: 14, runs: 100, think: 300, engine: `${path.join(__dirname, '..', 'build', 'zelphyr')} uci` };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  const value = process.argv[i + 1];
  if (!(key in args) || value === undefined) {
    console.error('usage: node tools/stop-latency.js [--threads N] [--runs N] [--think MS] [--engine "CMD"]');
    process.exit(2);
  }
  args[key] = key === 'engine' ? value : Number(value);
}

const [cmd, ...cmdArgs] = args.engine.split(' ');
const engine = spawn(cmd, cmdArgs, { stdio: ['pipe', 'pipe', 'inherit'] });
const lines = readline.createInterface({ input: engine.stdout });
let waiting = null;
lines.on('line', (line) => {
  if (waiting && line.startsWith(waiting.prefix)) {
    const w = waiting;
    waiting = null;
    w.resolve(process.hrtime.bigint());
  }
});
const send = (line) => engine.stdin.write(line + '\n');
const until = (prefix) => new Promise((resolve) => { waiting = { prefix, resolve }; });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  send('uci');
  await until('uciok');
  send(`setoption name Threads value ${args.threads}`);
  send('isready');
  await until('readyok');
  const ms = [];
  for (let i = 0; i < args.runs; i++) {
    send(`position fen ${FENS[i % FENS.length]}`);
    send('go infinite');
    await sleep(args.think);
    const answer = until('bestmove');
    const t0 = process.hrtime.bigint();
    send('stop');
    ms.push(Number((await answer) - t0) / 1e6);
  }
  send('quit');
  ms.sort((a, b) => a - b);
  const median = ms.length % 2 ? ms[(ms.length - 1) / 2] : (ms[ms.length / 2 - 1] + ms[ms.length / 2]) / 2;
  console.log(`stop latency, ${args.threads} threads, ${ms.length} stops after ${args.think} ms of go infinite: ` +
    `median ${median.toFixed(2)} ms, worst ${ms[ms.length - 1].toFixed(2)} ms`);
})();
