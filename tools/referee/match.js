#!/usr/bin/env node
// Plays refereed games between two UCI engines the way a GUI drives them, and
// checks every move, every PV, every clock and the game results with chess.js,
// which shares no code with the engines under test (in Chess960, with chessops).
//
//   node match.js --engine "CMD" --engine "CMD" [options]
//
// Options:
//   --games N             games to play (colours alternate), default 2
//   --tc BASE+INC         clock per side in seconds, default 2+0.05; MOVES/BASE gives BASE
//                         for every MOVES moves (sent as movestogo), MOVES/BASE+INC both
//   --depth N             go depth N, with the clock running as usual
//   --movetime MS         go movetime MS, no clock: a move over MS + tolerance loses on time
//   --nodes N             go nodes N, no clock: only a hang (no answer in 30 s) is a fault
//   --option I:NAME=VALUE UCI option for engine I (1 or 2), may repeat
//   --book I:on|off|alt   OwnBook for engine I; alt switches it every game
//   --ponder I:RATE       engine I ponders (Ponder on) after RATE of its moves (0..1)
//   --isready RATE        send isready during RATE of the searches; readyok must come within 1 s
//   --tolerance MS        clock overstep allowed for process latency, default 100;
//                         I:MS sets it for engine I alone
//   --movecap N           full moves before the game is adjudicated a draw, default 150
//   --openings FILE       each pair of games starts from the next FEN line of FILE, each engine
//                         White once ('#' starts a comment; a 4-field EPD position is accepted)
//   --openings-start N    the first pair takes line N (from 0) of the openings, default 0
//   --openings-order sequential|random
//                         the openings in file order (default), or shuffled by the seed
//   --variant chess960    Chess960 (also fischerandom): UCI_Chess960 on for both engines, which
//                         must offer it; castling is king takes rook (e1h1); needs --openings
//   --seed N              seed of the ponder decisions and of a random openings order, default 1
//   --pgn FILE            append the games as PGN
//   --verbose             print every line exchanged
// The closing lines give each engine's clock statistics, the score, engine1's wins, draws and
// losses (`wdl: engine1 W D L`) and a one-line summary with the games lost by each kind of fault.
// Exit status: 0 when no fault was found, 1 otherwise, 2 for bad arguments.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const { Chess } = require('chess.js');
const { loadChess960 } = require('./rules960');

// The rules library: chess.js, or in Chess960 an adapter over chessops with the same interface.
let Rules = Chess;

// ---------------------------------------------------------------- arguments

function usage(msg) {
  process.stderr.write(`match.js: ${msg}\n`);
  process.exit(2);
}

function parseArgs(argv) {
  const a = {
    engines: [], games: 2, base: 2000, inc: 50, movesToGo: 0, depth: 0, movetime: 0, nodes: 0,
    options: [[], []], book: [null, null],
    ponder: [0, 0], isready: 0, tolerance: [100, 100], movecap: 150, seed: 1, pgn: null, verbose: false,
    openings: null, openingsStart: 0, openingsOrder: 'sequential', variant: 'standard',
  };
  const engineIndex = (s) => {
    const i = Number(s) - 1;
    if (i !== 0 && i !== 1) usage(`bad engine index in ${s}`);
    return i;
  };
  for (let k = 0; k < argv.length; k++) {
    const arg = argv[k];
    const next = () => (k + 1 < argv.length ? argv[++k] : usage(`${arg} needs a value`));
    switch (arg) {
      case '--engine': a.engines.push(next()); break;
      case '--games': a.games = parseInt(next(), 10); break;
      case '--tc': {
        const tc = next();
        const m = /^(?:([0-9]+)\/)?([0-9.]+)(?:\+([0-9.]+))?$/.exec(tc);
        if (!m || (!m[1] && m[3] === undefined)) usage('--tc wants BASE+INC, MOVES/BASE or MOVES/BASE+INC in seconds');
        a.movesToGo = m[1] ? parseInt(m[1], 10) : 0;
        a.base = Math.round(parseFloat(m[2]) * 1000);
        a.inc = Math.round(parseFloat(m[3] || '0') * 1000);
        break;
      }
      case '--depth': a.depth = parseInt(next(), 10); break;
      case '--movetime': a.movetime = parseInt(next(), 10); break;
      case '--nodes': a.nodes = parseInt(next(), 10); break;
      case '--option': {
        const m = /^([12]):([^=]+)=(.*)$/.exec(next());
        if (!m) usage('--option wants I:NAME=VALUE');
        a.options[engineIndex(m[1])].push([m[2], m[3]]);
        break;
      }
      case '--book': {
        const m = /^([12]):(on|off|alt)$/.exec(next());
        if (!m) usage('--book wants I:on|off|alt');
        a.book[engineIndex(m[1])] = m[2];
        break;
      }
      case '--ponder': {
        const m = /^([12]):([0-9.]+)$/.exec(next());
        if (!m) usage('--ponder wants I:RATE');
        a.ponder[engineIndex(m[1])] = parseFloat(m[2]);
        break;
      }
      case '--isready': a.isready = parseFloat(next()); break;
      case '--tolerance': {
        const m = /^(?:([12]):)?([0-9]+)$/.exec(next());
        if (!m) usage('--tolerance wants MS or I:MS');
        if (m[1]) a.tolerance[engineIndex(m[1])] = parseInt(m[2], 10);
        else a.tolerance = [parseInt(m[2], 10), parseInt(m[2], 10)];
        break;
      }
      case '--movecap': a.movecap = parseInt(next(), 10); break;
      case '--seed': a.seed = parseInt(next(), 10); break;
      case '--pgn': a.pgn = next(); break;
      case '--openings': a.openings = next(); break;
      case '--openings-start': a.openingsStart = parseInt(next(), 10); break;
      case '--openings-order': a.openingsOrder = next(); break;
      case '--variant': a.variant = next(); break;
      case '--verbose': a.verbose = true; break;
      default: usage(`unknown argument ${arg}`);
    }
  }
  if (a.engines.length !== 2) usage('give exactly two --engine commands');
  if (!(a.games > 0)) usage('--games must be positive');
  if (a.movetime && a.nodes) usage('give --movetime or --nodes, not both');
  if (!(a.openingsStart >= 0)) usage('--openings-start must be 0 or more');
  if (a.variant === 'fischerandom') a.variant = 'chess960';
  if (!['standard', 'chess960'].includes(a.variant)) usage('--variant wants standard, chess960 or fischerandom');
  if (!['sequential', 'random'].includes(a.openingsOrder)) usage('--openings-order wants sequential or random');
  if (a.variant === 'chess960' && !a.openings) usage('--variant chess960 needs --openings FILE (e.g. tools/referee/chess960.fen)');
  // Only a running clock makes pondering meaningful.
  a.clocked = !a.movetime && !a.nodes;
  return a;
}

/** The positions of an openings file, each checked by the rules library, as { fen, line }. */
function readOpenings(file, order, seed) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (err) {
    usage(`cannot read openings ${file}: ${err.message}`);
  }
  const fens = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) return;
    const fields = line.split(/\s+/);
    const fen = fields.length === 4 ? `${line} 0 1` : fields.slice(0, 6).join(' ');
    try {
      new Rules(fen); // eslint-disable-line no-new
    } catch (err) {
      usage(`${file}:${i + 1}: ${err.message}`);
    }
    if (gameResult(new Rules(fen), Infinity)) usage(`${file}:${i + 1}: the game is already over`);
    fens.push({ fen, line: i + 1 });
  });
  if (!fens.length) usage(`no positions in ${file}`);
  if (order === 'random') {
    // Its own generator, so the order does not depend on the ponder decisions.
    const shuffle = makeRandom(seed ^ 0x5eed960);
    for (let i = fens.length - 1; i > 0; i--) {
      const j = Math.floor(shuffle() * (i + 1));
      [fens[i], fens[j]] = [fens[j], fens[i]];
    }
  }
  return fens;
}

// A small seeded generator, so a match can be replayed.
function makeRandom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const now = () => Number(process.hrtime.bigint() / 1000000n);

// ---------------------------------------------------------------- move checks

const UCI_MOVE = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/;

/** The chess.js move that a UCI text names in this position, or null when it is not legal. */
function findMove(chess, text) {
  const m = UCI_MOVE.exec(text);
  if (!m) return null;
  const promo = m[3] || undefined;
  return chess.moves({ verbose: true }).find(
    (mv) => mv.from === m[1] && mv.to === m[2] && mv.promotion === promo) || null;
}

/** The first PV move that is not legal in turn from fen, or null when all are. */
function badPvMove(fen, pv) {
  const chess = new Rules(fen);
  for (const text of pv) {
    const mv = findMove(chess, text);
    if (!mv) return text;
    chess.move(mv);
  }
  return null;
}

// ---------------------------------------------------------------- engine process

class Engine {
  constructor(cmd, index, verbose, faults) {
    this.cmd = cmd;
    this.index = index;
    this.name = `engine${index + 1}`;
    this.verbose = verbose;
    this.faults = faults;
    this.faultCount = 0;
    this.lines = [];
    this.waiter = null;
    this.exited = null;
    this.stderr = '';
    this.search = null; // { fen, ponder, hit, startedAt } while a go is out
    this.startFen = null; // the game's start when it is not the standard one
    this.pvs = []; // [fen, pv, line] of every info line, checked between games
    this.offered = []; // the option names of the uci answer
    this.arrived = 0; // when the chunk holding the current line came in
    this.proc = spawn('sh', ['-c', `exec ${cmd}`], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.on('exit', (code, signal) => {
      this.exited = { code, signal };
      this.wake();
    });
    this.proc.stdin.on('error', () => {});
    let pending = '';
    this.proc.stdout.on('data', (chunk) => {
      // The clock stops when the line arrives, not when the referee gets round to it.
      this.arrived = now();
      pending += chunk.toString();
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl).replace(/\r$/, '');
        pending = pending.slice(nl + 1);
        this.onLine(line);
      }
    });
    this.proc.stderr.on('data', (chunk) => { this.stderr += chunk.toString(); });
  }

  fault(msg) {
    this.faultCount++;
    this.faults.push(`${this.name}: ${msg}`);
  }

  send(line) {
    if (this.verbose) process.stdout.write(`${now() % 100000} ${this.name} < ${line}\n`);
    if (!this.exited) this.proc.stdin.write(`${line}\n`);
  }

  wake() {
    if (this.waiter) {
      const w = this.waiter;
      this.waiter = null;
      w();
    }
  }

  // Info lines are checked as they arrive, whatever the driver is waiting for.
  onLine(line) {
    if (this.verbose) process.stdout.write(`${now() % 100000} ${this.name} > ${line}\n`);
    const tokens = line.trim().split(/\s+/);
    if (tokens[0] === 'info') {
      if (!this.search) {
        this.fault(`info line outside a search: ${line}`);
        return;
      }
      const pvAt = tokens.indexOf('pv');
      if (pvAt >= 0) this.pvs.push([this.search.fen, tokens.slice(pvAt + 1), line]);
      return;
    }
    if (tokens[0] === 'bestmove') {
      if (!this.search) {
        this.fault(`bestmove without a go: ${line}`);
        return;
      }
      if (this.search.ponder && !this.search.hit && !this.search.stopped) {
        this.fault(`bestmove while pondering, before ponderhit or stop: ${line}`);
      }
      this.search.bestAt = this.arrived;
      this.search.best = tokens[1];
      this.search.ponderMove = tokens[2] === 'ponder' ? tokens[3] : null;
      this.search = null;
      this.wake();
      return;
    }
    if (tokens[0] === 'option' && tokens[1] === 'name') {
      const end = tokens.indexOf('type');
      this.offered.push(tokens.slice(2, end > 2 ? end : undefined).join(' '));
    }
    this.lines.push(tokens);
    this.wake();
  }

  /** Checks the PVs gathered so far; kept off the clock because chess.js is slow next to an engine. */
  checkPvs() {
    const seen = new Set();
    for (const [fen, pv, line] of this.pvs) {
      const key = `${fen}|${pv.join(' ')}`;
      if (seen.has(key)) continue;
      seen.add(key);
      const bad = badPvMove(fen, pv);
      if (bad) this.fault(`illegal PV move ${bad} in ${fen}: ${line}`);
    }
    const n = this.pvs.length;
    this.pvs = [];
    return n;
  }

  /** Waits until search has its bestmove; false on time-out or exit. */
  async answered(search, timeoutMs) {
    const deadline = now() + timeoutMs;
    while (search.best === undefined) {
      const left = deadline - now();
      if (this.exited || left <= 0) return false;
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiter = () => { clearTimeout(timer); resolve(); };
      });
    }
    return true;
  }

  /** Waits for a line whose first token is word; null on time-out or exit. */
  async expect(word, timeoutMs) {
    const deadline = now() + timeoutMs;
    for (;;) {
      const at = this.lines.findIndex((t) => t[0] === word);
      if (at >= 0) {
        const tokens = this.lines[at];
        this.lines.splice(0, at + 1);
        return tokens;
      }
      if (this.exited) return null;
      const left = deadline - now();
      if (left <= 0) return null;
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiter = () => { clearTimeout(timer); resolve(); };
      });
    }
  }

  async handshake(options, required = []) {
    this.send('uci');
    const ok = await this.expect('uciok', 10000);
    if (!ok) throw new Error(`${this.name} (${this.cmd}) gave no uciok`);
    this.lines = [];
    for (const name of required) {
      if (!this.offered.includes(name)) throw new Error(`${this.name} (${this.cmd}) has no ${name} option`);
    }
    for (const [name, value] of options) this.send(`setoption name ${name} value ${value}`);
    await this.ready();
  }

  async ready() {
    this.send('isready');
    if (!(await this.expect('readyok', 10000))) this.fault('no readyok within 10 s');
  }

  /** Sends the position and a go with limits; the search state is kept until its bestmove. */
  go(moves, fen, limits, ponder) {
    const moveText = moves.length ? ` moves ${moves.join(' ')}` : '';
    this.send(`position ${this.startFen ? `fen ${this.startFen}` : 'startpos'}${moveText}`);
    this.search = { fen, ponder, hit: false, stopped: false, startedAt: now() };
    this.send(`go ${ponder ? 'ponder ' : ''}${limits}`);
  }

  async quit() {
    this.send('quit');
    const deadline = now() + 5000;
    while (!this.exited && now() < deadline) await new Promise((r) => setTimeout(r, 20));
    if (!this.exited) {
      this.fault('did not exit within 5 s of quit');
      this.proc.kill('SIGKILL');
    } else if (this.exited.code !== 0) {
      this.crashed = true;
      this.fault(`exit status ${this.exited.code}${this.exited.signal ? ` signal ${this.exited.signal}` : ''}`);
    }
    if (/ERROR: AddressSanitizer|runtime error|ThreadSanitizer/.test(this.stderr)) {
      this.fault(`sanitizer report on stderr:\n${this.stderr.slice(0, 4000)}`);
    }
  }
}

// ---------------------------------------------------------------- one game

function gameResult(chess, movecap) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  if (chess.moveNumber() > movecap) return { result: '1/2-1/2', reason: `adjudicated at move ${movecap}` };
  return null;
}

async function playGame(args, engines, white, gameNo, random, stats, startFen) {
  const chess = startFen ? new Rules(startFen) : new Rules();
  const moves = [];
  const clock = [args.base, args.base]; // by engine index
  const played = [0, 0]; // moves made, by engine index
  const faultsBefore = stats.faults.length;
  for (const e of engines) {
    e.startFen = startFen;
    e.send('ucinewgame');
    await e.ready();
  }
  const sideOf = (engineIdx) => (engineIdx === white ? 'w' : 'b');
  // The go limits for engine idx. A clock overstepped within the tolerance is sent as 0, as a GUI shows it.
  const limitsFor = (idx) => {
    if (args.movetime) return `movetime ${args.movetime}`;
    if (args.nodes) return `nodes ${args.nodes}`;
    let text = `wtime ${Math.max(0, clock[white])} btime ${Math.max(0, clock[1 - white])} winc ${args.inc} binc ${args.inc}`;
    if (args.movesToGo) text += ` movestogo ${args.movesToGo - (played[idx] % args.movesToGo)}`;
    if (args.depth) text = `depth ${args.depth} ${text}`;
    return text;
  };
  // By engine index: { move, fen } while that engine ponders on the opponent's time.
  const ponders = [null, null];
  let loser = null;
  let end = null;

  const lose = (idx, why) => { loser = idx; end = { result: sideOf(idx) === 'w' ? '0-1' : '1-0', reason: why }; };

  while (!end) {
    const idx = chess.turn() === sideOf(0) ? 0 : 1;
    const e = engines[idx];
    const fen = chess.fen();
    const faultsNow = engines.map((x) => x.faultCount);
    const faulty = () => engines.findIndex((x, i) => x.faultCount > faultsNow[i]);

    // Step 1. Start the mover's clock: a ponderhit when it guessed the move, else a fresh go.
    let startedAt;
    const pondering = ponders[idx];
    ponders[idx] = null;
    if (pondering && !e.search) {
      lose(idx, 'bestmove while pondering');
      break;
    }
    if (pondering && pondering.move === moves[moves.length - 1]) {
      e.search.hit = true;
      startedAt = now();
      e.send('ponderhit');
      stats.ponderhits++;
    } else {
      if (pondering) {
        const last = e.search;
        last.stopped = true;
        e.send('stop');
        stats.ponderstops++;
        if (!(await e.answered(last, 2000))) {
          e.fault('no bestmove within 2 s of stop during ponder');
          lose(idx, 'no bestmove after stop');
          break;
        }
        const chk = new Rules(pondering.fen);
        if (!findMove(chk, last.best)) e.fault(`illegal bestmove ${last.best} after stop in ${pondering.fen}`);
      }
      startedAt = now();
      e.go(moves, fen, limitsFor(idx), false);
    }

    // Step 2. A GUI may ask isready while the engine thinks: it must answer at once.
    const thinking = e.search;
    if (args.isready > 0 && random() < args.isready) {
      const asked = now();
      e.send('isready');
      if (!(await e.expect('readyok', 1000))) e.fault(`no readyok within 1 s during a search in ${fen}`);
      stats.isready++;
      stats.maxReady = Math.max(stats.maxReady, e.arrived - asked);
    }

    // Step 3. Wait for exactly one bestmove, within the clock and the latency tolerance.
    const allowed = args.movetime ? args.movetime : args.nodes ? Infinity : clock[idx];
    const limit = allowed + args.tolerance[idx];
    const hangAfter = args.nodes ? 30000 : limit + 3000;
    const got = await e.answered(thinking, hangAfter);
    if (!got) {
      e.fault(`no bestmove within ${hangAfter} ms (allowed ${allowed} ms) in ${fen}${e.exited ? ' (process exited)' : ''}`);
      lose(idx, e.exited ? 'engine died' : 'hung');
      break;
    }
    const elapsed = thinking.bestAt - startedAt;
    stats.moves[idx]++;
    stats.think[idx] += elapsed;
    stats.maxThink[idx] = Math.max(stats.maxThink[idx], elapsed);
    if (elapsed > limit) {
      e.fault(`lost on time: ${elapsed} ms used with ${allowed} ms allowed in ${fen}`);
      lose(idx, 'time forfeit');
      break;
    }
    played[idx]++;
    if (args.clocked) {
      clock[idx] = clock[idx] - elapsed + args.inc;
      stats.minClock[idx] = Math.min(stats.minClock[idx], clock[idx] - args.inc);
      if (args.movesToGo && played[idx] % args.movesToGo === 0) clock[idx] += args.base;
    }

    // Step 4. The move must be legal here.
    const best = thinking.best;
    const mv = findMove(chess, best);
    if (!mv) {
      e.fault(`illegal bestmove ${best} in ${fen}${chess.whyIllegal ? chess.whyIllegal(best) : ''}`);
      lose(idx, 'illegal move');
      break;
    }
    chess.move(mv);
    moves.push(best);
    end = gameResult(chess, args.movecap);
    if (faulty() >= 0) {
      lose(faulty(), 'protocol fault');
      break;
    }

    // Step 5. Let the mover ponder on its expected reply while the opponent thinks.
    const guess = thinking.ponderMove;
    if (!end && guess && args.clocked && args.ponder[idx] > 0 && random() < args.ponder[idx]) {
      const ponderChess = new Rules(chess.fen());
      const pm = findMove(ponderChess, guess);
      if (!pm) {
        e.fault(`illegal ponder move ${guess} after ${best} in ${fen}`);
        lose(idx, 'illegal ponder move');
        break;
      }
      ponderChess.move(pm);
      if (!gameResult(ponderChess, args.movecap)) {
        e.go([...moves, guess], ponderChess.fen(), limitsFor(idx), true);
        ponders[idx] = { move: guess, fen: ponderChess.fen() };
      }
    }
  }

  // A ponder search still out at the end of the game is stopped and must answer once.
  for (let i = 0; i < 2; i++) {
    if (!ponders[i]) continue;
    const e = engines[i];
    if (!e.search) continue;
    const last = e.search;
    last.stopped = true;
    e.send('stop');
    if (!(await e.answered(last, 2000))) e.fault('no bestmove within 2 s of stop at game end');
  }
  // Nothing may trail the last bestmove: a stray bestmove shows up before readyok.
  for (const e of engines) await e.ready();
  for (const e of engines) stats.pvs += e.checkPvs();

  const names = [args.engines[white], args.engines[1 - white]];
  const chessHeaders = { Event: 'Refereed match', Round: String(gameNo), White: names[0], Black: names[1], Result: end.result };
  for (const [k, v] of Object.entries(chessHeaders)) chess.header(k, v);
  // pgn() ends with the Result tag's value already.
  if (args.pgn) fs.appendFileSync(args.pgn, `${chess.pgn()}\n\n`);
  return { ...end, plies: moves.length, loser, faults: stats.faults.length - faultsBefore };
}

// ---------------------------------------------------------------- the match

async function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.variant === 'chess960') Rules = await loadChess960();
  if (args.openings) args.openings = readOpenings(args.openings, args.openingsOrder, args.seed);
  const random = makeRandom(args.seed);
  const stats = {
    faults: [], moves: [0, 0], think: [0, 0], maxThink: [0, 0], minClock: [Infinity, Infinity],
    ponderhits: 0, ponderstops: 0, isready: 0, maxReady: 0, pvs: 0,
  };
  const engines = args.engines.map((cmd, i) => new Engine(cmd, i, args.verbose, stats.faults));
  const required = args.variant === 'chess960' ? ['UCI_Chess960'] : [];
  for (let i = 0; i < 2; i++) {
    const opts = [...required.map((name) => [name, 'true']), ...args.options[i]];
    if (args.ponder[i] > 0) opts.push(['Ponder', 'true']);
    await engines[i].handshake(opts, required);
  }

  const score = [0, 0];
  const wdl = [0, 0, 0]; // engine1's wins, draws and losses
  // By engine index: games lost by each kind of fault.
  const tally = [0, 1].map(() => ({ time: 0, hang: 0, crash: 0, illegal: 0, other: 0 }));
  const kindOf = {
    'time forfeit': 'time', hung: 'hang', 'no bestmove after stop': 'hang', 'engine died': 'crash',
    'illegal move': 'illegal', 'illegal ponder move': 'illegal',
  };
  let gamesPlayed = 0;
  const start = now();
  for (let g = 1; g <= args.games; g++) {
    const white = (g - 1) % 2; // engine index playing White
    for (let i = 0; i < 2; i++) {
      if (!args.book[i]) continue;
      const on = args.book[i] === 'on' || (args.book[i] === 'alt' && g % 2 === 1);
      engines[i].send(`setoption name OwnBook value ${on}`);
    }
    const opening = args.openings && args.openings[(args.openingsStart + Math.floor((g - 1) / 2)) % args.openings.length];
    const r = await playGame(args, engines, white, g, random, stats, opening && opening.fen);
    gamesPlayed++;
    if (r.loser !== null) tally[r.loser][kindOf[r.reason] || 'other']++;
    const whitePts = r.result === '1-0' ? 1 : r.result === '0-1' ? 0 : 0.5;
    score[white] += whitePts;
    score[1 - white] += 1 - whitePts;
    const firstPts = white === 0 ? whitePts : 1 - whitePts;
    wdl[firstPts === 1 ? 0 : firstPts === 0 ? 2 : 1]++;
    const from = opening ? `, opening line ${opening.line}` : '';
    console.log(`game ${g}: engine${white + 1} (White) vs engine${2 - white} (Black)${from}: ${r.result} by ${r.reason}, ${r.plies} plies${r.faults ? `, ${r.faults} fault(s)` : ''}`);
    if (r.loser !== null && (r.reason === 'engine died' || r.reason === 'hung')) break;
  }
  for (const e of engines) await e.quit();

  console.log(`engine1: ${args.engines[0]}`);
  console.log(`engine2: ${args.engines[1]}`);
  for (let i = 0; i < 2; i++) {
    const avg = stats.moves[i] ? Math.round(stats.think[i] / stats.moves[i]) : 0;
    console.log(`engine${i + 1}: ${stats.moves[i]} moves, ${avg} ms average, ${stats.maxThink[i]} ms longest, lowest clock ${stats.minClock[i] === Infinity ? '-' : stats.minClock[i]} ms`);
  }
  if (stats.ponderhits || stats.ponderstops) console.log(`ponder: ${stats.ponderhits} ponderhit, ${stats.ponderstops} stop`);
  console.log(`PV lines checked: ${stats.pvs}`);
  if (stats.isready) console.log(`isready during a search: ${stats.isready} times, longest answer ${stats.maxReady} ms`);
  console.log(`score: engine1 ${score[0]} - ${score[1]} engine2 (${Math.round((now() - start) / 1000)} s, tolerance ${args.tolerance.join('/')} ms)`);
  for (let i = 0; i < 2; i++) if (engines[i].crashed) tally[i].crash++;
  const t = (i) => `time ${tally[i].time} hangs ${tally[i].hang} crashes ${tally[i].crash} illegal ${tally[i].illegal} other ${tally[i].other}`;
  console.log(`wdl: engine1 ${wdl.join(' ')}`);
  console.log(`summary: games ${gamesPlayed} score ${score[0]} ${score[1]} engine1 ${t(0)} engine2 ${t(1)} faults ${engines[0].faultCount} ${engines[1].faultCount}`);
  if (stats.faults.length) {
    console.log(`FAULTS (${stats.faults.length}):`);
    for (const f of stats.faults) console.log(`  ${f}`);
    process.exit(1);
  }
  console.log('no faults');
}

main().catch((err) => {
  console.error(`match.js: ${err.stack || err}`);
  process.exit(1);
});
