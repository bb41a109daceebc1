// The page only shows the game the server holds and sends what the person wants to do; the
// server decides what is legal and answers every change with a full snapshot on the event stream.
import {Chessboard, COLOR, INPUT_EVENT_TYPE, BORDER_TYPE, FEN} from "./vendor/cm-chessboard/src/Chessboard.js"
import {Markers, MARKER_TYPE} from "./vendor/cm-chessboard/src/extensions/markers/Markers.js"
import {PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE} from "./vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"

// This script is loaded from /s/<token>/app.js; the token goes with every request.
const base = new URL(".", import.meta.url)
const token = base.pathname.split("/")[2]
history.replaceState(null, "", "/")

const $ = (id) => document.getElementById(id)
let snapshot = null
let orientationFor = null   // the computer side the board was last turned for
let offerNext = false
let orientation = COLOR.white
let thinkingShown = null    // the generation whose thinking the panel shows

const board = new Chessboard($("board"), {
    position: FEN.start,
    assetsUrl: new URL("vendor/cm-chessboard/assets/", base).pathname,
    style: {borderType: BORDER_TYPE.none, showCoordinates: true, animationDuration: 150},
    extensions: [{class: Markers, props: {autoMarkers: null}}, {class: PromotionDialog}]
})

// Commands

async function send(name, body = {}) {
    showError("")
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
    if (!reply.ok) {
        showError(reply.error)
        if (snapshot) render(snapshot)  // takes back a piece the board moved on its own
    }
    return reply
}

function showError(text) {
    $("error").textContent = text
    $("error").hidden = !text
}

// Board input

function legalFrom(square) {
    return snapshot ? snapshot.legal.filter((m) => m.startsWith(square)) : []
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
                return true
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

function playMove(move) {
    // The browser test reads zelphyrRoundTrip: from this drop to the snapshot that shows it.
    window.zelphyrMoveSent = performance.now()
    board.disableMoveInput()  // until the server's answer says whose move it is
    // A claim with a move is the claim's business: refused, the move is not played either.
    const claim = $("claim-next").checked
    const request = claim ? send("draw", {action: "claim", move})
        : send("move", offerNext ? {move, offerDraw: true} : {move})
    request.then((reply) => {
        if (reply.ok) {
            offerNext = false
            $("offer").checked = false
            $("claim-next").checked = false
        }
    })
}

// Rendering

function render(s) {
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
    board.disableMoveInput()
    if (s.legal.length > 0) board.enableMoveInput(onMoveInput, s.turn === "w" ? COLOR.white : COLOR.black)

    renderMoves(s)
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
    $("undo").disabled = s.ply === 0
    $("redo").disabled = s.ply >= s.moves.length
    if (document.activeElement !== $("time")) $("time").value = s.timeMs
    $("book").checked = s.book
    $("analyze").checked = s.analyzing
    $("analyze").disabled = s.computer !== "none"
    $("claim").disabled = over || !(s.claim.repetition || s.claim.fifty)
    $("accept").hidden = !s.drawOffer
    $("resign").disabled = over
    $("offer").disabled = over
    $("claim-next").disabled = over
    if (document.activeElement !== $("fen")) $("fen").value = s.fen
    if (!s.thinking && !s.analyzing) $("thinking").classList.remove("live")
    // A new search, or a game without moves, starts with an empty panel.
    if (((s.thinking || s.analyzing) && thinkingShown !== s.generation) || s.moves.length === 0) clearThinking()
    document.body.dataset.generation = s.generation
    document.body.dataset.ply = s.ply
    if (window.zelphyrMoveSent !== undefined) {
        window.zelphyrRoundTrip = performance.now() - window.zelphyrMoveSent
        window.zelphyrMoveSent = undefined
    }
}

// The evaluation bar turns with the board: the side at the bottom fills it from below.
function turnBoard(color) {
    if (color === orientation) return
    orientation = color
    board.setOrientation(color)
    $("eval-bar").classList.toggle("flipped", color === COLOR.black)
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

function renderMoves(s) {
    const list = $("moves")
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
        row.append(moveButton(m, s.ply))
    }
    const current = list.querySelector(".current")
    if (current) current.scrollIntoView({block: "nearest"})
}

function moveButton(m, ply) {
    const b = document.createElement("button")
    if (!m) {
        b.textContent = "…"
        b.disabled = true
        return b
    }
    b.textContent = m.san
    b.dataset.ply = m.ply
    b.title = m.uci
    if (m.ply === ply) b.classList.add("current")
    if (m.ply > ply) b.classList.add("future")
    b.addEventListener("click", () => send("goto", {ply: m.ply === ply ? m.ply - 1 : m.ply}))
    return b
}

function clearThinking() {
    thinkingShown = null
    for (const id of ["t-depth", "t-score", "t-nodes", "t-nps", "t-time"]) $(id).textContent = "–"
    $("t-pv").textContent = ""
    $("eval-fill").style.height = "50%"
    $("eval-text").textContent = "0.00"
}

function renderThinking(t) {
    if (snapshot && t.generation !== snapshot.generation) return  // a search of a position no longer shown
    thinkingShown = t.generation
    $("thinking").classList.add("live")
    $("t-depth").textContent = t.depth
    $("t-score").textContent = scoreText(t.score)
    $("t-nodes").textContent = t.nodes.toLocaleString("en")
    $("t-nps").textContent = t.nps.toLocaleString("en")
    $("t-time").textContent = (t.timeMs / 1000).toFixed(1) + " s"
    $("t-pv").textContent = t.pv.join(" ")
    // The bar: White's share, from a logistic of the score; a mate fills it.
    const share = t.score.mate !== undefined ? (t.score.mate > 0 ? 1 : 0) : 1 / (1 + Math.exp(-t.score.cp / 400))
    $("eval-fill").style.height = (share * 100).toFixed(1) + "%"
    $("eval-text").textContent = scoreText(t.score)
}

function scoreText(score) {
    if (score.mate !== undefined) return (score.mate < 0 ? "-M" : "M") + Math.abs(score.mate)
    return (score.cp > 0 ? "+" : "") + (score.cp / 100).toFixed(2)
}

// Controls

$("new-white").addEventListener("click", () => send("new", {human: "white"}))
$("new-black").addEventListener("click", () => send("new", {human: "black"}))
$("computer").addEventListener("change", (e) => send("computer", {side: e.target.value}))
$("swap").addEventListener("click", () => send("swap"))
$("move-now").addEventListener("click", () => send("movenow"))
$("undo").addEventListener("click", () => send("undo"))
$("redo").addEventListener("click", () => send("redo"))
$("flip").addEventListener("click", () => turnBoard(orientation === COLOR.white ? COLOR.black : COLOR.white))
$("time").addEventListener("change", (e) => send("settings", {timeMs: Number(e.target.value)}))
$("book").addEventListener("change", (e) => send("settings", {book: e.target.checked}))
$("analyze").addEventListener("change", (e) => send("analyze", {on: e.target.checked}))
$("claim").addEventListener("click", () => send("draw", {action: "claim"}))
$("accept").addEventListener("click", () => send("draw", {action: "accept"}))
$("offer").addEventListener("change", (e) => { offerNext = e.target.checked })
$("resign").addEventListener("click", () => send("resign"))
$("set-fen").addEventListener("click", () => send("setpos", {fen: $("fen").value.trim()}))
$("copy-fen").addEventListener("click", async () => {
    const fen = snapshot ? snapshot.fen : ""
    try {
        await navigator.clipboard.writeText(fen)
        $("status").textContent = "FEN copied"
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
events.addEventListener("snapshot", (e) => render(JSON.parse(e.data)))
events.addEventListener("thinking", (e) => renderThinking(JSON.parse(e.data)))
events.addEventListener("open", () => { if ($("error").textContent.startsWith("Connection")) showError("") })
events.addEventListener("error", () => showError("Connection to the engine lost; trying again…"))
