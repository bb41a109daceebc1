// The page only shows the game the server holds and sends what the person wants to do; the
// server decides what is legal and answers every change with a full snapshot on the event stream.
import {Chessboard, COLOR, INPUT_EVENT_TYPE, BORDER_TYPE, FEN} from "./vendor/cm-chessboard/src/Chessboard.js"
import {Markers, MARKER_TYPE} from "./vendor/cm-chessboard/src/extensions/markers/Markers.js"
import {PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE} from "./vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"
import {Arrows, ARROW_TYPE} from "./vendor/cm-chessboard/src/extensions/arrows/Arrows.js"
import {renderReview, marksOf, markSymbols, markText} from "./review.js"

// This script is loaded from /s/<token>/app.js; the token goes with every request, and stays
// with the tab (not in a cookie, which every port of the host would share) for a reload.
const base = new URL(".", import.meta.url)
const token = base.pathname.split("/")[2]
sessionStorage.setItem("zelphyr-token", token)
history.replaceState(null, "", "/")

const $ = (id) => document.getElementById(id)
let snapshot = null         // the newest state, the one shown
let inputKey = null         // the position and moves the board takes input for; null: none
let orientationFor = null   // the computer side the board was last turned for
let orientation = COLOR.white
let turning = false
let thinkingShown = null    // the generation whose thinking the panel shows
let dragged = false         // the pointer moved while pressed: the move was dragged, not clicked
let pressedAt = null
let thinkingSeq = 0         // the number of the report shown
let takenBack = null        // the generation right after an undo: its moves are not asked about

const board = new Chessboard($("board"), {
    position: FEN.start,
    assetsUrl: new URL("vendor/cm-chessboard/assets/", base).pathname,
    style: {borderType: BORDER_TYPE.none, showCoordinates: true, animationDuration: 150},
    extensions: [{class: Markers, props: {autoMarkers: null}}, {class: PromotionDialog}, {class: Arrows}]
})

// Commands

async function send(name, body = {}) {
    showError("")
    showNotice("")
    let reply
    try {
        const response = await fetch("/api/" + name, {
            method: "POST",
            headers: {"Authorization": "Bearer " + token, "Content-Type": "application/json"},
            body: JSON.stringify(body)
        })
        reply = await response.json()
    } catch (e) {
        reply = {ok: false, error: "The engine does not answer (" + e.message + ")"}
    }
    if (reply.ok) {
        accept(reply.snapshot)
    } else {
        showError(reply.error)
        if (snapshot) render(snapshot)  // takes back a piece the board moved on its own
    }
    return reply
}

function showError(text) {
    $("error").textContent = text
    $("error").hidden = !text
}

function showNotice(text) {
    $("notice").textContent = text
    $("notice").hidden = !text
}

// Asks before an action that ends a game in progress.
function confirmFirst(question, yes, action, otherwise = () => {}) {
    const dialog = $("confirm")
    $("confirm-text").textContent = question
    $("confirm-yes").textContent = yes
    dialog.returnValue = ""
    dialog.onclose = () => { if (dialog.returnValue === "yes") action(); else otherwise() }
    dialog.showModal()
    $("confirm-no").focus()
}
$("confirm-yes").addEventListener("click", () => $("confirm").close("yes"))
$("confirm-no").addEventListener("click", () => $("confirm").close("no"))

const gameGoesOn = () => snapshot && snapshot.state === "alive" && snapshot.moves.length > 0

// Board input

// The king may also be dragged onto its rook or its castled square: the server maps the drop.
function legalFrom(square) {
    return snapshot ? snapshot.legal.concat(snapshot.castleDrops).filter((m) => m.startsWith(square)) : []
}

function onMoveInput(event) {
    switch (event.type) {
        case INPUT_EVENT_TYPE.moveInputStarted: {
            const moves = legalFrom(event.squareFrom)
            for (const m of moves) board.addMarker(MARKER_TYPE.dot, m.substring(2, 4))
            return moves.length > 0
        }
        case INPUT_EVENT_TYPE.validateMoveInput: {
            board.removeMarkers(MARKER_TYPE.dot)
            const move = event.squareFrom + event.squareTo
            const moves = legalFrom(event.squareFrom).filter((m) => m.substring(0, 4) === move)
            if (moves.length === 0) return false
            if (moves.length === 1) {
                playMove(moves[0])
                // The board is told no and the piece moved here: a move the board makes itself
                // ends its input only after its animation, and a piece chosen before that
                // would lose its choice.
                const animate = !dragged
                queueMicrotask(() => board.movePiece(event.squareFrom, event.squareTo, animate))
                return false
            }
            // Four promotions: the person chooses, never an automatic queen.
            const color = snapshot.turn === "w" ? COLOR.white : COLOR.black
            board.showPromotionDialog(event.squareTo, color, (result) => {
                if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
                    playMove(move + result.piece.charAt(1))
                } else {
                    render(snapshot)
                }
            })
            return true
        }
        case INPUT_EVENT_TYPE.moveInputCanceled:
        case INPUT_EVENT_TYPE.moveInputFinished:
            board.removeMarkers(MARKER_TYPE.dot)
            return true
    }
    return true
}

$("board").addEventListener("pointerdown", (e) => {
    pressedAt = {x: e.clientX, y: e.clientY}
    dragged = false
})
addEventListener("pointermove", (e) => {
    if (pressedAt && Math.hypot(e.clientX - pressedAt.x, e.clientY - pressedAt.y) > 4) dragged = true
})
addEventListener("pointerup", () => { pressedAt = null })

// Takes the board's input away until the server's answer says whose move it is.
function holdInput() {
    inputKey = null
    board.disableMoveInput()
}

// A move from the board or the text box, in coordinates or SAN: the server reads it.
function playMove(move, truncate = false) {
    holdInput()
    const later = snapshot ? snapshot.moves.length - snapshot.ply : 0
    if (later > 0 && !truncate && takenBack !== snapshot.generation) {
        return new Promise((resolve) => confirmFirst(
            "Start a new line from here? The " + (later === 1 ? "later move" : later + " later moves") +
                " of this game will be removed.", "New line",
            () => resolve(playMove(move, true)),
            () => { render(snapshot); resolve({ok: false}) }))
    }
    // The browser test reads zelphyrRoundTrip: from this drop to the snapshot that shows it.
    window.zelphyrMoveSent = performance.now()
    // A claim with a move is the claim's business: refused, the move is not played either.
    const claim = $("claim-next").checked
    const offer = $("offer").checked
    $("claim-next").checked = false  // a refused claim is not tried again with every later move
    const request = send(claim ? "draw" : "move",
        {...(claim ? {action: "claim"} : {}), move, ...(offer && !claim ? {offerDraw: true} : {}),
            ...(later > 0 ? {truncate: true} : {})})
    return request.then((reply) => {
        if (reply.ok) $("offer").checked = false
        return reply
    })
}

async function playTyped() {
    const text = $("move-input").value.trim()
    if (!text) return
    const reply = await playMove(text)
    if (reply.ok) $("move-input").value = ""
}
$("move-input").addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
        e.preventDefault()
        playTyped()
    }
})
$("play-typed").addEventListener("click", playTyped)

// Rendering

// Snapshots come from the event stream and with command replies, in any order: only a newer
// one than shown is shown (an equal one is the same state again).
function accept(s) {
    if (snapshot && s.seq < snapshot.seq) return
    render(s)
}

function render(s) {
    const previous = snapshot
    snapshot = s
    board.setPosition(s.fen, true)
    if (orientationFor !== s.computer) {
        orientationFor = s.computer
        turnBoard(s.computer === "white" ? COLOR.black : COLOR.white)
    }
    board.removeMarkers(MARKER_TYPE.square)
    board.removeMarkers(MARKER_TYPE.circleDangerFilled)
    if (s.lastMove) {
        board.addMarker(MARKER_TYPE.square, s.lastMove.substring(0, 2))
        board.addMarker(MARKER_TYPE.square, s.lastMove.substring(2, 4))
    }
    if (s.check) {
        const king = kingSquare(s.fen, s.turn)
        if (king) board.addMarker(MARKER_TYPE.circleDangerFilled, king)
    }
    updateInput(s)
    labelSquares()
    renderClocks(s)
    renderProblem(s)
    drawArrows(s)

    renderMoves(s)
    renderReview(s, (ply) => { if (ply !== snapshot.ply) send("goto", {ply}) })
    $("opening").textContent = s.opening ? s.opening.eco + " " + s.opening.name : ""
    const over = s.state !== "alive"
    $("banner").hidden = !over
    $("banner").textContent = over ? s.message + " (" + s.result + ")" : ""
    $("status").textContent = over ? s.message
        : s.thinking ? "Zelphyr is thinking…"
        : s.analyzing ? "Analysing"
        : (s.turn === "w" ? "White" : "Black") + " to move"
    $("computer").value = s.computer
    $("move-now").disabled = !s.thinking
    $("hint").disabled = over || s.thinking || s.hinting || s.review.running || s.legal.length === 0
    $("hint-text").textContent = s.hinting ? "Looking for a hint…" : s.hint ? "Hint: " + s.hint.san : ""
    $("review-start").disabled = s.moves.length === 0 || s.review.running || s.thinking ||
        (s.review.complete && s.review.total === s.moves.length + 1)
    $("undo").disabled = s.ply === 0
    $("redo").disabled = s.ply >= s.moves.length
    if (document.activeElement !== $("time")) $("time").value = s.timeMs
    $("book").checked = s.book
    $("lines").value = String(s.lines)
    // The board makes room for the engine's lines beyond the first.
    document.body.style.setProperty("--more-lines", String(s.analyzing ? s.lines - 1 : 0))
    $("strength").value = s.elo === null ? "full" : String(s.elo)
    for (const [id, value] of [["threads", s.threads], ["analysis-threads", s.analysisThreads]]) {
        const select = $(id)
        if (select.options.length !== s.cores)
            select.replaceChildren(...Array.from({length: s.cores}, (_, i) => new Option(String(i + 1))))
        select.value = String(value)
    }
    $("analyze").checked = s.analyzing
    $("analyze").disabled = s.computer !== "none"
    $("claim").disabled = over || !(s.claim.repetition || s.claim.fifty)
    $("accept").hidden = !s.drawOffer
    $("resign").disabled = over
    $("offer").disabled = over
    $("claim-next").disabled = over
    $("move-input").disabled = over
    if (document.activeElement !== $("fen")) $("fen").value = s.fen
    if (!s.thinking && !s.analyzing) $("thinking").classList.remove("live")
    // A new search, an earlier move looked at, or a game without moves: the panel starts empty,
    // never showing a search of another position.
    const reviewing = s.ply < s.moves.length
    if (thinkingShown !== s.generation && (s.thinking || s.analyzing || reviewing)) clearThinking()
    // A set-up position has no moves yet, and its analysis still counts.
    if (s.moves.length === 0 && !s.thinking && !s.analyzing) clearThinking()
    if (thinkingShown === null) showReviewScore(s)
    if (previous) tellNewMove(previous, s)
    document.body.dataset.generation = s.generation
    document.body.dataset.ply = s.ply
    document.body.dataset.thinking = s.thinking
    if (window.zelphyrMoveSent !== undefined) {
        window.zelphyrRoundTrip = performance.now() - window.zelphyrMoveSent
        window.zelphyrMoveSent = undefined
    }
}

// The board takes input only for the side to move; a snapshot that changes neither the
// position nor its moves leaves a choice in progress alone.
function updateInput(s) {
    const key = s.legal.length > 0 ? s.fen + " " + s.legal.join(" ") : null
    if (key === inputKey) return
    board.cancelMoveInput()
    holdInput()
    if (key === null) return
    board.enableMoveInput(onMoveInput, s.turn === "w" ? COLOR.white : COLOR.black)
    inputKey = key
}

// Moves just played: a sound, and for the computer's move the words for a screen reader.
// An offer answered by a move is an offer declined. Snapshots may skip a state (a newer one
// came first), so the answer may come in the same snapshot as the person's move.
function tellNewMove(previous, s) {
    const from = previous.ply
    // At most a move and its answer: more is a game imported, not played.
    if (from !== previous.moves.length || s.ply !== s.moves.length || s.ply <= from || s.ply > from + 2) return
    if (from > 0 && s.moves[from - 1].uci !== previous.moves[from - 1].uci) return  // another game
    const m = s.moves[s.ply - 1]
    playSound(m.san)
    const computers = s.computer !== "none" && m.color === s.computer.charAt(0)
    if (computers) {
        $("announce").textContent = "Zelphyr played " + m.san + (s.state !== "alive" ? ". " + s.message : "")
        const offer = s.ply >= 2 ? s.moves[s.ply - 2] : null
        if (offer && offer.drawOffer && s.state === "alive") showNotice("Zelphyr declined your draw offer.")
    }
}

// The evaluation bar turns with the board: the side at the bottom fills it from below. The
// board turns one step at a time, so that a turn asked for meanwhile is not lost.
function turnBoard(color) {
    orientation = color
    $("eval-bar").classList.toggle("flipped", color === COLOR.black)
    if (!turning) followOrientation()
}

async function followOrientation() {
    turning = true
    while (board.getOrientation() !== orientation) await board.setOrientation(orientation)
    turning = false
}

function kingSquare(fen, turn) {
    const king = turn === "w" ? "K" : "k"
    const rows = fen.split(" ")[0].split("/")
    for (let r = 0; r < 8; r++) {
        let file = 0
        for (const c of rows[r]) {
            if (c >= "1" && c <= "8") {
                file += Number(c)
            } else {
                if (c === king) return "abcdefgh"[file] + (8 - r)
                file++
            }
        }
    }
    return null
}

// Screen readers hear each square as its name and what stands on it.
const pieceNames = {p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king"}
function labelSquares() {
    for (const rect of $("board").querySelectorAll("rect[data-square]")) {
        const square = rect.getAttribute("data-square")
        const piece = board.getPiece(square)
        rect.setAttribute("role", "img")
        rect.setAttribute("aria-label", square + ", " +
            (piece ? (piece.charAt(0) === "w" ? "white " : "black ") + pieceNames[piece.charAt(1)] : "empty"))
    }
}
const boardSvg = $("board").querySelector("svg")
boardSvg.setAttribute("role", "group")
boardSvg.setAttribute("aria-label", "Chess board")
// The board draws its squares anew when it turns or changes size.
new MutationObserver(labelSquares).observe(boardSvg.querySelector("g.board"), {childList: true})

// The hint, and while a reviewed game is looked through the better move where one was missed.
function drawArrows(s) {
    board.removeArrows()
    if (s.hint) board.addArrow(ARROW_TYPE.success, s.hint.uci.substring(0, 2), s.hint.uci.substring(2, 4))
    const missed = marksOf(s.review).get(s.ply + 1)
    if (missed) board.addArrow(ARROW_TYPE.info, missed.bestUci.substring(0, 2), missed.bestUci.substring(2, 4))
}

function renderMoves(s) {
    const list = $("moves")
    const marks = marksOf(s.review)
    list.replaceChildren()
    let row = null
    for (const m of s.moves) {
        if (m.color === "w" || row === null) {
            row = document.createElement("li")
            const number = document.createElement("span")
            number.className = "number"
            number.textContent = m.number + "."
            row.append(number)
            if (m.color === "b") row.append(moveButton(null))
            list.append(row)
        }
        row.append(moveButton(m, s.ply, marks.get(m.ply)))
    }
    // The newest move in view at the end of the game; else the one shown.
    const current = list.querySelector(".current")
    if (!current || s.ply === s.moves.length) {
        list.scrollTop = list.scrollHeight
    } else if (current.offsetTop < list.scrollTop) {
        list.scrollTop = current.offsetTop
    } else if (current.offsetTop + current.offsetHeight > list.scrollTop + list.clientHeight) {
        list.scrollTop = current.offsetTop + current.offsetHeight - list.clientHeight
    }
}

function moveButton(m, ply, mark) {
    const b = document.createElement("button")
    if (!m) {
        b.textContent = "…"
        b.disabled = true
        return b
    }
    b.textContent = m.san
    b.dataset.ply = m.ply
    b.title = m.uci
    if (mark) {
        b.classList.add("mark-" + mark.quality)
        const symbol = document.createElement("span")
        symbol.className = "mark"
        symbol.textContent = markSymbols[mark.quality]
        b.append(symbol)
        b.title = markText(mark)
    }
    if (m.ply === ply) b.classList.add("current")
    if (m.ply > ply) b.classList.add("future")
    b.addEventListener("click", () => send("goto", {ply: m.ply === ply ? m.ply - 1 : m.ply}))
    return b
}

function clearThinking() {
    thinkingShown = null
    for (const id of ["t-depth", "t-score", "t-nodes", "t-nps", "t-time"]) $(id).textContent = "–"
    $("t-pv").replaceChildren()
    showEval(null)
}

// The bar: White's share, from a logistic of the score; a mate fills it. None: even.
function showEval(score) {
    const share = !score ? 0.5 : score.mate !== undefined ? (score.mate > 0 ? 1 : score.mate < 0 ? 0 : 0.5)
        : 1 / (1 + Math.exp(-score.cp / 400))
    $("eval-fill").style.height = (share * 100).toFixed(1) + "%"
    $("eval-text").textContent = score ? scoreText(score) : "0.00"
}

// With no search to show, the bar shows the review's score of the shown position.
function showReviewScore(s) {
    const p = s.review.positions[s.ply]
    if (!p) return
    if (p.score.mate === 0) {  // mated on the board
        $("eval-fill").style.height = p.w > 500 ? "100%" : "0%"
        $("eval-text").textContent = "#"
    } else {
        showEval(p.score)
    }
}

function renderThinking(t) {
    // Sent before the state shown, or a search of a position no longer shown.
    // A command's reply may bring a later snapshot of the same position first: a report of
    // that position still counts, only one older than the last shown does not.
    if (!snapshot || t.generation !== snapshot.generation || t.seq < thinkingSeq) return
    thinkingSeq = t.seq
    thinkingShown = t.generation
    $("thinking").classList.add("live")
    $("t-depth").textContent = t.depth
    $("t-score").textContent = scoreText(t.score)
    $("t-nodes").textContent = t.nodes.toLocaleString("en")
    $("t-nps").textContent = t.nps.toLocaleString("en")
    $("t-time").textContent = (t.timeMs / 1000).toFixed(1) + " s"
    // One line a principal variation, best first; a search of one line sends it alone.
    const lines = t.lines || [{score: t.score, pv: t.pv}]
    $("t-pv").replaceChildren(...lines.map((line) => {
        const li = document.createElement("li")
        const score = document.createElement("b")
        score.textContent = scoreText(line.score)
        const pv = document.createElement("span")
        pv.textContent = line.pv.join(" ")
        li.append(score, " ", pv)
        return li
    }))
    showEval(t.score)
}

function scoreText(score) {
    if (score.mate !== undefined) return (score.mate < 0 ? "-M" : "M") + Math.abs(score.mate)
    return (score.cp > 0 ? "+" : "") + (score.cp / 100).toFixed(2)
}

// Sounds, made here: a short tone a move, lower for a capture, higher for a check.

let audio = null
const mutedKey = "zelphyr-muted"
const muted = () => localStorage.getItem(mutedKey) === "1"

function playSound(san) {
    if (muted()) return
    try {
        audio = audio || new AudioContext()
        if (audio.state === "suspended") audio.resume()
        const now = audio.currentTime
        const tone = audio.createOscillator()
        const gain = audio.createGain()
        tone.type = "triangle"
        tone.frequency.value = /[+#]/.test(san) ? 660 : san.includes("x") ? 260 : 420
        gain.gain.setValueAtTime(0.0001, now)
        gain.gain.exponentialRampToValueAtTime(0.25, now + 0.01)
        gain.gain.exponentialRampToValueAtTime(0.0001, now + 0.12)
        tone.connect(gain).connect(audio.destination)
        tone.start(now)
        tone.stop(now + 0.13)
    } catch {
        // no sound where the browser has none
    }
}

function showMute() {
    $("mute").setAttribute("aria-pressed", String(muted()))
    $("mute").textContent = muted() ? "Sound off" : "Sound on"
}
$("mute").addEventListener("click", () => {
    localStorage.setItem(mutedKey, muted() ? "0" : "1")
    showMute()
})
showMute()

// Keyboard: the arrows, Home and End step through the game, unless typing.
addEventListener("keydown", (e) => {
    if (!snapshot || e.altKey || e.ctrlKey || e.metaKey || e.target.closest("input, textarea, select")) return
    if ($("confirm").open) return
    const steps = {ArrowLeft: snapshot.ply - 1, ArrowRight: snapshot.ply + 1, Home: 0, End: snapshot.moves.length}
    if (!(e.key in steps)) return
    e.preventDefault()
    const ply = steps[e.key]
    if (ply >= 0 && ply <= snapshot.moves.length && ply !== snapshot.ply) send("goto", {ply})
})

// Controls

const newGame = (human) => () => {
    const start = () => send("new", {human, ...clockChoice()})
    if (gameGoesOn()) confirmFirst("Leave the game in progress for a new one?", "New game", start)
    else start()
}
$("new-white").addEventListener("click", newGame("white"))
$("new-960").addEventListener("click", () => {
    const text = $("c960-number").value.trim()
    const start = () => send("new960", text === "" ? {} : {number: Number(text)})
    if (gameGoesOn()) confirmFirst("Leave the game in progress for a new one?", "New game", start)
    else start()
})
$("new-black").addEventListener("click", newGame("black"))
$("resign").addEventListener("click", () => confirmFirst("Resign this game?", "Resign", () => send("resign")))
$("computer").addEventListener("change", (e) => send("computer", {side: e.target.value}))
$("swap").addEventListener("click", () => send("swap"))
$("move-now").addEventListener("click", () => send("movenow"))
$("hint").addEventListener("click", () => send("hint"))
$("review-start").addEventListener("click", () => send("review", {action: "start"}))
$("review-stop").addEventListener("click", () => send("review", {action: "stop"}))
$("undo").addEventListener("click", async () => {
    const reply = await send("undo")
    // The moves just taken back are meant to go: a move now replaces them without asking.
    if (reply.ok) takenBack = reply.snapshot.generation
})
$("redo").addEventListener("click", () => send("redo"))
$("flip").addEventListener("click", () => turnBoard(orientation === COLOR.white ? COLOR.black : COLOR.white))
$("time").addEventListener("change", (e) => send("settings", {timeMs: Number(e.target.value)}))
$("book").addEventListener("change", (e) => send("settings", {book: e.target.checked}))
$("lines").addEventListener("change", (e) => send("settings", {lines: Number(e.target.value)}))
$("threads").addEventListener("change", (e) => send("settings", {threads: Number(e.target.value)}))
$("analysis-threads").addEventListener("change", (e) => send("settings", {analysisThreads: Number(e.target.value)}))
$("strength").addEventListener("change", (e) =>
    send("settings", {elo: e.target.value === "full" ? null : Number(e.target.value)}))
$("analyze").addEventListener("change", (e) => send("analyze", {on: e.target.checked}))
$("claim").addEventListener("click", () => send("draw", {action: "claim"}))
$("accept").addEventListener("click", () => send("draw", {action: "accept"}))
$("set-fen").addEventListener("click", () => send("setpos", {fen: $("fen").value.trim()}))
$("copy-fen").addEventListener("click", async () => {
    const fen = snapshot ? snapshot.fen : ""
    try {
        await navigator.clipboard.writeText(fen)
        showNotice("FEN copied")
    } catch {
        $("fen").value = fen
        $("fen").select()  // for the person to copy by hand where the clipboard is closed
    }
})
$("export-pgn").addEventListener("click", async () => {
    const reply = await send("pgn")
    if (!reply.ok) return
    const link = document.createElement("a")
    link.href = URL.createObjectURL(new Blob([reply.pgn], {type: "application/x-chess-pgn"}))
    link.download = "zelphyr.pgn"
    document.body.append(link)
    link.click()
    link.remove()
    setTimeout(() => URL.revokeObjectURL(link.href), 10000)
})
$("import-pgn").addEventListener("click", async () => {
    const reply = await send("importpgn", {pgn: $("pgn").value})
    if (reply.ok) $("pgn").value = ""
})

// The event stream: a full snapshot first (also after a reconnect), then every change.
const events = new EventSource("/events?token=" + encodeURIComponent(token))
// A stream opened anew may be of a restarted program, whose numbers start again: its first
// snapshot is the state, whatever its number.
let streamFresh = false
events.addEventListener("snapshot", (e) => {
    const s = JSON.parse(e.data)
    if (streamFresh) {
        streamFresh = false
        snapshot = null
        thinkingSeq = 0
    }
    accept(s)
})
events.addEventListener("thinking", (e) => renderThinking(JSON.parse(e.data)))
events.addEventListener("open", () => {
    streamFresh = true
    if ($("error").textContent.startsWith("Connection")) showError("")
})
events.addEventListener("error", () => showError(events.readyState === EventSource.CLOSED
    ? "The engine no longer knows this page: open the address zelphyr gui printed when it started."
    : "Connection to the engine lost. Start zelphyr gui again: this page reconnects by itself."))

// Clocks: the server keeps them; between snapshots the running one counts down here.

let clockShown = null   // the snapshot's clock and when it arrived
function renderClocks(s) {
    $("clocks").hidden = !s.clock
    clockShown = s.clock ? {clock: s.clock, at: performance.now()} : null
    if (nextClock === undefined) $("time-control").value = clockValue(s.clock)
    tickClocks()
}

function tickClocks() {
    if (!clockShown) return
    const {clock, at} = clockShown
    for (const side of ["white", "black"]) {
        const running = clock.running === side.charAt(0)
        const ms = Math.max(0, clock[side] - (running ? performance.now() - at : 0))
        const box = $("clock-" + side)
        box.querySelector("b").textContent = clockText(ms)
        box.classList.toggle("running", running)
        box.classList.toggle("low", ms < 10000)
    }
}
setInterval(tickClocks, 200)

function clockText(ms) {
    // Tenths under ten seconds, where they count.
    if (ms < 10000) return (Math.floor(ms / 100) / 10).toFixed(1)
    const total = Math.ceil(ms / 1000)
    const h = Math.floor(total / 3600), m = Math.floor(total / 60) % 60, sec = total % 60
    return (h ? h + ":" + String(m).padStart(2, "0") : m) + ":" + String(sec).padStart(2, "0")
}

// The time control chosen: asked of the server at once before the game's first move, else kept
// for the next new game.
let nextClock = undefined   // undefined: none chosen; null: time per move; else {baseMs, incrementMs}
const clockValue = (clock) => {
    if (!clock) return "move"
    const v = clock.baseMs + "+" + clock.incrementMs
    return [...$("time-control").options].some((o) => o.value === v) ? v : "custom"
}
function clockChoice() {
    const choice = nextClock === undefined ? {} : {clock: nextClock}
    nextClock = undefined
    return choice
}

function chooseClock(clock) {
    if (snapshot && snapshot.moves.length === 0) {
        nextClock = undefined
        send("settings", {clock})
    } else {
        nextClock = clock
        showNotice("The new time control starts with the next new game.")
    }
}
$("time-control").addEventListener("change", (e) => {
    const v = e.target.value
    $("custom-clock").hidden = v !== "custom"
    if (v === "custom") return
    if (v === "move") return chooseClock(null)
    const [baseMs, incrementMs] = v.split("+").map(Number)
    chooseClock({baseMs, incrementMs})
})
$("clock-apply").addEventListener("click", () => {
    chooseClock({baseMs: Math.round(Number($("clock-minutes").value) * 60000),
        incrementMs: Math.round(Number($("clock-increment").value) * 1000)})
})

function renderProblem(s) {
    $("problem").textContent = s.problem || ""
    $("problem").hidden = !s.problem
    // A game just finished goes to the library: a list in view shows it.
    if ($("library-box").open && s.state !== "alive" && libraryShownFor !== s.generation) loadLibrary()
}

// The library of finished games, newest first; a click opens one to step through.

let libraryShownFor = null
async function loadLibrary() {
    libraryShownFor = snapshot ? snapshot.generation : null
    const reply = await send("library")
    if (!reply.ok) return
    const list = $("library")
    list.replaceChildren()
    $("library-empty").hidden = reply.library.length > 0
    for (const g of reply.library) {
        const item = document.createElement("li")
        const b = document.createElement("button")
        b.dataset.index = g.index
        const players = document.createElement("span")
        players.className = "players"
        players.textContent = (g.white || "?") + " – " + (g.black || "?")
        const result = document.createElement("span")
        result.textContent = g.result
        const detail = document.createElement("span")
        detail.className = "detail"
        detail.textContent = [g.ending, g.date, g.opening, g.moves + (g.moves === 1 ? " move" : " moves")]
            .filter((x) => x).join(" · ")
        b.append(players, result, detail)
        b.addEventListener("click", () => {
            const open = () => send("openlibrary", {index: g.index})
            if (gameGoesOn()) confirmFirst("Leave the game in progress to look at this one?", "Open it", open)
            else open()
        })
        item.append(b)
        list.append(item)
    }
}
$("library-box").addEventListener("toggle", () => { if ($("library-box").open) loadLibrary() })
