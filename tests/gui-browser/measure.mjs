// Measures, not a test: the review time of a 40-move game at the default setting, and the round
// trip of 50 moves dragged on the board at 100 ms a move (drop to the snapshot that shows the
// move, and to the one that shows the computer's answer). Run like the browser test:
//   ZELPHYR_BINARY=build/zelphyr node measure.mjs
import {Chess} from "chess.js"
import {openGui} from "./harness.mjs"

// 41 moves, 81 plies, 82 positions to review.
const game = "1. c4 e6 2. Nf3 d5 3. d4 Nf6 4. Nc3 Be7 5. Bg5 O-O 6. e3 h6 7. Bh4 b6 8. cxd5 Nxd5 " +
    "9. Bxe7 Qxe7 10. Nxd5 exd5 11. Rc1 Be6 12. Qa4 c5 13. Qa3 Rc8 14. Bb5 a6 15. dxc5 bxc5 16. O-O Ra7 " +
    "17. Be2 Nd7 18. Nd4 Qf8 19. Nxe6 fxe6 20. e4 d4 21. f4 Qe7 22. e5 Rb8 23. Bc4 Kh8 24. Qh3 Nf8 " +
    "25. b3 a5 26. f5 exf5 27. Rxf5 Nh7 28. Rcf1 Qd8 29. Qg3 Re7 30. h4 Rbb7 31. e6 Rbc7 32. Qe5 Qe8 " +
    "33. a4 Qd8 34. R1f2 Qe8 35. R2f3 Qd8 36. Bd3 Qe8 37. Qe4 Nf6 38. Rxf6 gxf6 39. Rxf6 Kg8 40. Bc4 Kh8 " +
    "41. Qf4 1-0"

// Stands in for node:test's context: closes everything at the end.
const cleanups = []
const t = {after: (f) => cleanups.push(f)}

function stats(ms) {
    const sorted = [...ms].sort((a, b) => a - b)
    return "median " + sorted[Math.floor(sorted.length / 2)].toFixed(1) + " ms, worst " + sorted.at(-1).toFixed(1) +
        " ms of " + sorted.length
}

try {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()

    await page.fill("#pgn", game)
    await page.click("#import-pgn")
    await you.waitForPly(81)
    const started = Date.now()
    await page.click("#review-start")
    await page.waitForFunction(() => document.getElementById("review-progress").value === 82 &&
        document.getElementById("review-run").hidden, null, {timeout: 120000})
    console.log("review of a 41-move game (82 positions): " + ((Date.now() - started) / 1000).toFixed(1) + " s")

    await page.click("#new-white")
    await you.confirm(true)  // the imported game goes on
    await you.waitForPly(0)
    await page.waitForTimeout(500)  // the board grows back over the review's room
    await page.fill("#time", "100")
    await page.press("#time", "Enter")
    await page.locator("#time").blur()
    await page.waitForFunction(() => document.getElementById("time").value === "100")
    await page.click("#book")
    await page.waitForFunction(() => !document.getElementById("book").checked)
    const own = [], answer = []
    let seed = 7
    const random = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n
    while (own.length < 50) {
        const fen = await page.inputValue("#fen")
        const chess = new Chess(fen)
        if (chess.isGameOver()) {
            await page.click("#new-white")
            await you.waitForPly(0)
            continue
        }
        const moves = chess.moves({verbose: true}).filter((m) => !m.promotion)
        const m = moves[random(moves.length)]
        const ply = await you.ply()
        await page.evaluate(() => { window.zelphyrRoundTrip = undefined })
        await you.drag(m.from, m.to)
        const dropped = await page.evaluate(() => performance.now())
        own.push(await page.waitForFunction(() => window.zelphyrRoundTrip).then((h) => h.jsonValue()))
        chess.move(m)
        if (chess.isGameOver()) continue
        await you.waitForPly(ply + 2)
        answer.push(await page.evaluate((d) => performance.now() - d, dropped))
    }
    console.log("move round trip, drop to the move shown: " + stats(own))
    console.log("drop to the computer's answer shown (100 ms a move): " + stats(answer))
    if (gui.problems.length) console.log("problems: " + gui.problems.join("; "))
} finally {
    for (const f of cleanups.reverse()) await f()
}
