// Chess960 rules for the referee: the part of chess.js's interface that match.js uses, over
// chessops (GPL-3.0-or-later), which knows 960 castling. chess.js does not.
//
// Castling is accepted only as king takes own rook (e1h1, b1a1), as UCI_Chess960 requires:
// chessops' own isLegal would also take e1g1, so moves are matched against its destinations.
'use strict';

let ops = null;

/** Resolves to the Chess960 class; chessops is an ES module, so it loads asynchronously. */
async function loadChess960() {
  if (!ops) {
    const [core, chess, fen, san] = await Promise.all(
      ['chessops', 'chessops/chess', 'chessops/fen', 'chessops/san'].map((name) => import(name)));
    ops = { ...core, normalizeMove: chess.normalizeMove, fen, san };
  }
  return Chess960;
}

const ROLE = { q: 'queen', r: 'rook', b: 'bishop', n: 'knight' };
const SEVEN_TAGS = { Event: '?', Site: '?', Date: '????.??.??', Round: '?', White: '?', Black: '?', Result: '*' };

class Chess960 {
  /** Throws on a FEN that chessops cannot read or a position it finds illegal. */
  constructor(fen) {
    if (!ops) throw new Error('call loadChess960() first');
    if (fen === undefined) throw new Error('a 960 game needs its start FEN');
    const setup = ops.fen.parseFen(fen.trim()).unwrap();
    this.pos = ops.Chess.fromSetup(setup).unwrap();
    this.startTurn = this.pos.turn;
    this.startMove = this.pos.fullmoves;
    this.sans = [];
    this.seen = new Map();
    this.remember();
    this.headers = { ...SEVEN_TAGS, Variant: 'Chess960', SetUp: '1', FEN: fen.trim() };
  }

  // Repetition counts positions as FIDE does: pieces, side to move, castling rights and a legal ep capture.
  remember() {
    const key = ops.fen.makeFen(this.pos.toSetup(), { epd: true });
    this.seen.set(key, (this.seen.get(key) || 0) + 1);
    this.lastKey = key;
  }

  fen() { return ops.fen.makeFen(this.pos.toSetup()); }

  turn() { return this.pos.turn[0]; }

  moveNumber() { return this.pos.fullmoves; }

  /** Every legal move as { from, to, promotion }, castling as the king's square to its rook's. */
  moves() {
    const list = [];
    for (const [from, dests] of this.pos.allDests()) {
      const promotes = this.pos.board.pawn.has(from);
      for (const to of dests) {
        const m = { from: ops.makeSquare(from), to: ops.makeSquare(to) };
        if (promotes && (to < 8 || to >= 56)) for (const p of 'qrbn') list.push({ ...m, promotion: p });
        else list.push(m);
      }
    }
    return list;
  }

  move(mv) {
    const from = ops.parseSquare(mv.from);
    const to = ops.parseSquare(mv.to);
    if (!this.moves().some((m) => m.from === mv.from && m.to === mv.to && m.promotion === mv.promotion)) {
      throw new Error(`illegal move ${mv.from}${mv.to}${mv.promotion || ''} in ${this.fen()}`);
    }
    this.sans.push(ops.san.makeSanAndPlay(this.pos, { from, to, promotion: ROLE[mv.promotion] }));
    this.remember();
  }

  /** Why text is refused, when it is a castle in standard chess's notation. */
  whyIllegal(text) {
    const move = ops.parseUci(text);
    if (!move || !this.pos.board.king.has(move.from) || Math.abs(move.to - move.from) !== 2) return '';
    const castle = ops.normalizeMove(this.pos, move);
    if (castle.to === move.to || !this.pos.dests(move.from).has(castle.to)) return '';
    return ` (a 960 castle is sent as king takes rook: ${ops.makeUci(castle)})`;
  }

  isCheckmate() { return this.pos.isCheckmate(); }

  isStalemate() { return this.pos.isStalemate(); }

  isInsufficientMaterial() { return this.pos.isInsufficientMaterial(); }

  isThreefoldRepetition() { return this.seen.get(this.lastKey) >= 3; }

  isDrawByFiftyMoves() { return this.pos.halfmoves >= 100; }

  header(key, value) { this.headers[key] = value; }

  /** The game in PGN, laid out as chess.js lays it out: tags, a blank line, the moves and the result. */
  pgn() {
    const tags = Object.entries(this.headers).map(([k, v]) => `[${k} "${String(v).replace(/[\\"]/g, '\\$&')}"]`);
    const text = [];
    let number = this.startMove;
    let white = this.startTurn === 'white';
    this.sans.forEach((san, i) => {
      if (white) text.push(`${number}.`);
      else if (i === 0) text.push(`${number}. ...`);
      text.push(san);
      if (!white) number++;
      white = !white;
    });
    text.push(this.headers.Result);
    return `${tags.join('\n')}\n\n${text.join(' ')}`;
  }
}

module.exports = { loadChess960 };
