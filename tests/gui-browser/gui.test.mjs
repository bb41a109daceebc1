// Plays through `zelphyr gui` in Debian's chromium, driven by playwright-core, by mouse and
// keyboard as a person would: a game with the engine's thinking, a takeback, a promotion, a
// refused FEN, a mate with its banner, the exported PGN checked by an independent rules
// library, a second tab; then each fault once seen, and the keyboard, the sounds' switch and
// the layout at a desktop's and a phone's size. Every test fails on a console error.
import {test} from "node:test"
import assert from "node:assert/strict"
import {readFileSync} from "node:fs"
import path from "node:path"
import {Chess} from "chess.js"
import {openGui, skip, artifacts} from "./harness.mjs"

const opts = {skip, timeout: 120000}
const desktop = {width: 1280, height: 800}
const phone = {width: 390, height: 844}

test("a game through the browser", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    assert.match(gui.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/)
    await you.open()
    assert.equal(new URL(page.url()).search, "", "the token stays out of the address bar")
    const roundTrips = []
    // From the drop to the snapshot that shows the move, as the page measured it.
    async function noteRoundTrip(what) {
        const ms = await page.waitForFunction(() => window.zelphyrRoundTrip).then((h) => h.jsonValue())
        await page.evaluate(() => { window.zelphyrRoundTrip = undefined })
        roundTrips.push(what + " " + ms.toFixed(1) + " ms")
    }

    // 1. e2-e4 by dragging, with the book off so that the engine thinks aloud.
    await page.click("#book")
    await page.waitForFunction(() => !document.getElementById("book").checked)
    await you.drag("e2", "e4")
    await you.piece("e4", "wp").waitFor()
    await noteRoundTrip("e2e4")
    await you.waitForPly(2)
    const reply = page.locator('#moves button[data-ply="2"]')
    assert.match((await reply.textContent()).trim(), /^[NBRQK]?[a-h]?[1-8]?x?[a-h][1-8]|^O-O/)
    assert.equal((await page.locator('#moves button[data-ply="1"]').textContent()).trim(), "e4")
    assert.match(await page.textContent("#opening"), /^[A-E]\d\d \S/)
    const replyUci = await reply.getAttribute("title")
    await you.piece(replyUci.substring(2, 4)).waitFor()
    await you.piece(replyUci.substring(0, 2)).waitFor({state: "detached"})
    assert.match(await page.textContent("#t-depth"), /^\d+$/)
    assert.match(await page.textContent("#t-score"), /^([+-]?\d+\.\d\d|-?M\d+)$/)
    assert.notEqual((await page.textContent("#t-pv")).trim(), "")
    // The computer's move is read out to a screen reader.
    assert.match(await page.textContent("#announce"), new RegExp("Zelphyr played " + (await reply.textContent()).trim()))
    await page.locator("#board").screenshot({path: path.join(artifacts, "engine-reply.png")})

    // 2. Take back: both plies go, the pawn is home again.
    await page.click("#undo")
    await you.waitForPly(0)
    await you.piece("e2", "wp").waitFor()
    await you.piece("e4", "wp").waitFor({state: "detached"})
    assert.equal(await page.textContent("#opening"), "")

    // 3. A promotion through the chooser, to a knight.
    await you.setFen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1")
    await you.piece("a7", "wp").waitFor()
    await you.drag("a7", "a8")
    const knight = page.locator('#board .promotion-dialog-button-group[data-piece="wn"]')
    await knight.waitFor()
    await page.waitForTimeout(400)  // the chooser fades in
    await page.locator("#board").screenshot({path: path.join(artifacts, "promotion-chooser.png")})
    await knight.click()
    await you.piece("a8", "wn").waitFor()
    await noteRoundTrip("a7a8n")
    assert.equal(await page.locator('#moves button[data-ply="1"]').getAttribute("title"), "a7a8n")

    // A position the FEN reader refuses: its message is shown and the game stays as it was.
    await page.fill("#fen", "4k3/8/8/8/8/8/8/4K2P w - - 0 1")
    assert.equal(await you.refused(() => page.click("#set-fen")), "Pawn on first/last rank")
    await you.piece("a8", "wn").waitFor()
    assert.equal(await you.ply(), 1)

    // 4. Mate in one by two clicks, and the banner.
    await you.setFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    await you.piece("a1", "wr").waitFor()
    await you.clickMove("a1", "a8")
    await page.locator("#banner").waitFor({state: "visible"})
    await noteRoundTrip("a1a8")
    assert.match(await page.textContent("#banner"), /mate/i)

    // 5. The exported PGN, read by chess.js.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export-pgn")])
    const pgn = readFileSync(await download.path(), "utf8")
    const chess = new Chess()
    chess.loadPgn(pgn)
    const headers = chess.getHeaders()
    for (const tag of ["Event", "Site", "Date", "Round", "White", "Black", "Result"])
        assert.ok(tag in headers, "tag " + tag + " in\n" + pgn)
    assert.equal(headers.Result, "1-0")
    assert.equal(headers.SetUp, "1")
    assert.equal(headers.FEN, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    assert.deepEqual(chess.history(), ["Ra8#"])
    assert.ok(chess.isCheckmate())

    // A second tab opens on the game as it stands.
    const second = await gui.newPlayer()
    await second.page.goto(gui.url)
    await second.page.locator("#banner").waitFor({state: "visible"})
    assert.equal(await second.page.textContent("#banner"), await page.textContent("#banner"))
    await second.piece("a8", "wr").waitFor()

    assert.deepEqual(gui.problems, [])
    console.log("move round-trip (drop to snapshot): " + roundTrips.join(", "))
})

// Fault 1: the snapshot posted by the command and the one posted by the search thread reached
// the page in the wrong order, and it stayed on "thinking". Here the first snapshot after the
// move is held back until the engine's answer has come.
test("the newest state is shown whatever order events arrive in", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    await you.open()
    await you.holdNextSnapshot(1500)
    await you.drag("e2", "e4")  // the book answers at once
    await you.page.waitForTimeout(2500)  // the held snapshot has come by now
    assert.equal(await you.ply(), 2)
    assert.equal(await you.page.textContent("#status"), "White to move")
    // The answer came in the same snapshot as the person's move, and is still read out.
    assert.match(await you.page.textContent("#announce"), /^Zelphyr played /)
    assert.deepEqual(gui.problems, [])
})

// Fault 2: the legal-move dots showed, the second click did nothing: a late snapshot of the
// position before the answer took the board's input away in between.
test("a piece chosen after the answer moves with the second click", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    await you.open()
    await you.holdNextSnapshot(800)
    await you.clickMove("g1", "f3")
    await you.waitForPly(2)
    await you.click("b1")
    await you.dots().first().waitFor()
    await you.page.waitForTimeout(1200)
    await you.click("c3")
    await you.waitForPly(3)
    await you.piece("c3", "wn").waitFor()
    assert.deepEqual(gui.problems, [])
})

// Fault 3: quick new games left the board turned for the side before; the bar turns with it.
test("the board turns with the sides, and the evaluation bar with the board", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    const barFilledFrom = async () => {
        const bar = await page.locator("#eval-bar").boundingBox(), fill = await page.locator("#eval-fill").boundingBox()
        return Math.abs(fill.y - bar.y) < 1 ? "top" : "bottom"
    }
    assert.equal(await you.bottomSide(), "white")
    assert.equal(await barFilledFrom(), "bottom")
    // A set-up position with Black to move first: the person takes Black, and the new games'
    // board moves its pieces before it turns. A game the computer has begun asks to confirm.
    for (const clicks of [["#new-white", "#new-black"], ["#new-white", "#new-black", "#new-white"]]) {
        await you.setFen("4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1")
        await page.waitForTimeout(500)  // turned for Black
        for (const button of clicks) {
            const box = await page.locator(button).boundingBox()
            await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
            await page.waitForTimeout(40)
            if (await page.locator("#confirm").isVisible()) await you.confirm(true)
        }
        await page.waitForTimeout(600)
        const bottom = clicks.at(-1) === "#new-white" ? "white" : "black"
        assert.equal(await you.bottomSide(), bottom, clicks.join(" then "))
        assert.equal(await barFilledFrom(), bottom === "white" ? "bottom" : "top")
    }
    // The last game has the person as White; a flip puts Black at the bottom, and the bar's
    // White share goes to the top with White's pieces.
    for (const bottom of ["black", "white"]) {
        await page.click("#flip")
        await page.waitForTimeout(300)
        assert.equal(await you.bottomSide(), bottom)
        assert.equal(await barFilledFrom(), bottom === "white" ? "bottom" : "top")
    }
    assert.deepEqual(gui.problems, [])
})

// Fault 4: the move list grew sideways with the newest moves out of sight.
test("the move list is one numbered row a move, scrolled to the newest", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    const game = new Chess()
    const moves = "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7 c4 c6 cxb5 axb5 Nc3 Bb7 " +
        "Bg5 b4 Nb1 h6 Bh4 c5 dxe5 Nxe4 Bxe7 Qxe7 exd6 Qf6 Nbd2 Nxd6 Nc4 Nxc4 Bxc4 Nb6 Ne5 Rae8 Bxf7+ Rxf7 Nxf7 Rxe1+ " +
        "Qxe1 Kxf7 Qe3 Qg5 Qxg5 hxg5 b3 Ke6 a3 Kd6"
    for (const m of moves.split(" ")) game.move(m)
    await page.fill("#pgn", game.pgn())
    await page.click("#import-pgn")
    await you.waitForPly(game.history().length)
    const list = page.locator("#moves")
    const sizes = await list.evaluate((e) => ({scrollWidth: e.scrollWidth, clientWidth: e.clientWidth,
        scrollTop: e.scrollTop, scrollHeight: e.scrollHeight}))
    assert.ok(sizes.scrollWidth <= sizes.clientWidth, JSON.stringify(sizes))
    assert.ok(sizes.scrollTop > 0, "scrolled down to the newest move: " + JSON.stringify(sizes))
    const rows = await page.locator("#moves li").allTextContents()
    assert.equal(rows.length, game.history().length / 2)
    assert.match(rows[0], /^1\.\s*e4\s*e5$/)
    assert.match(rows.at(-1), /^30\.\s*a3\s*Kd6$/)
    const box = await list.boundingBox(), last = await page.locator('#moves button[data-ply="60"]').boundingBox()
    assert.ok(last.y >= box.y && last.y + last.height <= box.y + box.height + 1, "the newest move is in view")
    await you.screenshot("game-in-progress-1280x800.png", desktop)
    await you.screenshot("game-in-progress-390x844.png", phone)
    assert.deepEqual(gui.problems, [])
})

// Fault 5: a reload showed a raw JSON refusal; a tab without the address gets a plain page.
test("a reload keeps the game; a new tab is told how to open it", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await you.drag("e2", "e4")
    await you.waitForPly(2)
    await page.reload()
    await you.piece("e4", "wp").waitFor()
    await you.waitForPly(2)
    assert.equal(new URL(page.url()).search, "")
    await you.drag("d2", "d4")
    await you.waitForPly(4)

    const stranger = await gui.newPlayer()
    await stranger.page.goto(gui.origin + "/")
    assert.match(await stranger.page.textContent("body"), /open the address it printed/)
    assert.equal(await stranger.page.locator("#board").count(), 0)
    assert.deepEqual(gui.problems, [])
})

// Fault 7: looking back at an earlier move kept the numbers of a search of another position.
test("the thinking panel is empty while an earlier move is shown", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.click("#book")
    await page.waitForFunction(() => !document.getElementById("book").checked)
    await you.drag("e2", "e4")
    await you.waitForPly(2)
    assert.match(await page.textContent("#t-depth"), /^\d+$/)
    await page.click('#moves button[data-ply="1"]')
    await you.waitForPly(1)
    assert.equal(await page.textContent("#t-depth"), "–")
    assert.equal(await page.textContent("#t-pv"), "")
    assert.equal(await page.textContent("#eval-text"), "0.00")
    assert.deepEqual(gui.problems, [])
})

// Fault 8: a refused claim kept its box ticked, a blank import replaced the game, one click
// resigned, an offer got no answer.
test("refusals, confirmations and a declined offer", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.check("#claim-next")
    assert.equal(await you.refused(() => you.drag("e2", "e4")), "No draw can be claimed")
    assert.equal(await page.isChecked("#claim-next"), false)
    assert.equal(await you.ply(), 0)
    await you.drag("e2", "e4")
    await you.waitForPly(2)

    await page.fill("#pgn", "  \n")
    assert.match(await you.refused(() => page.click("#import-pgn")), /paste/i)
    assert.equal(await you.ply(), 2)

    await page.check("#offer")
    await you.drag("d2", "d4")
    await you.waitForPly(4)
    await page.locator("#notice").waitFor({state: "visible"})
    assert.match(await page.textContent("#notice"), /declined/)
    assert.equal(await page.isChecked("#offer"), false)

    await page.click("#resign")
    await you.confirm(false)
    assert.equal(await page.locator("#banner").isVisible(), false)
    await page.click("#new-black")
    await you.confirm(false)
    assert.equal(await you.ply(), 4)
    await page.click("#resign")
    await you.confirm(true)
    await page.locator("#banner").waitFor({state: "visible"})
    assert.match(await page.textContent("#banner"), /resign/i)
    await page.click("#new-white")  // the game is over: nothing to lose, no question
    await you.waitForPly(0)
    assert.deepEqual(gui.problems, [])
})

test("keyboard: stepping through the game, typed moves, focus and the sound switch", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.selectOption("#computer", "none")
    await page.waitForFunction(() => document.getElementById("computer").value === "none")
    // Typed in SAN and in coordinates, each ended by Enter.
    for (const [typed, ply] of [["e4", 1], ["e7e5", 2], ["Nf3", 3], ["Nc6", 4]]) {
        await page.fill("#move-input", typed)
        await page.press("#move-input", "Enter")
        await you.waitForPly(ply)
    }
    assert.deepEqual(await you.moveList(), ["e4", "e5", "Nf3", "Nc6"])
    await page.fill("#move-input", "Ke3")
    assert.equal(await you.refused(() => page.press("#move-input", "Enter")), "Invalid move: Ke3")
    assert.equal(await page.inputValue("#move-input"), "Ke3", "a refused move stays to be corrected")
    await page.fill("#move-input", "")

    // Arrows, Home and End step through the game once the focus has left the text box.
    await page.locator("#moves").click({position: {x: 2, y: 2}})
    for (const [key, ply] of [["ArrowLeft", 3], ["ArrowLeft", 2], ["Home", 0], ["ArrowRight", 1], ["End", 4]]) {
        await page.keyboard.press(key)
        await you.waitForPly(ply)
    }
    // The squares tell a screen reader what stands on them.
    assert.equal(await you.square("e4").getAttribute("aria-label"), "e4, white pawn")
    assert.equal(await you.square("e3").getAttribute("aria-label"), "e3, empty")

    // Focus is visible: a tabbed-to button draws an outline.
    await page.focus("#undo")
    await page.keyboard.press("Shift+Tab")
    await page.keyboard.press("Tab")
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle)
    assert.notEqual(outline, "none")

    // The sounds' switch is remembered across a reload.
    assert.equal(await page.getAttribute("#mute", "aria-pressed"), "false")
    await page.click("#mute")
    assert.equal(await page.getAttribute("#mute", "aria-pressed"), "true")
    await page.reload()
    await you.piece("e1").waitFor()
    assert.equal(await page.getAttribute("#mute", "aria-pressed"), "true")
    assert.deepEqual(gui.problems, [])
})

test("the layout fits a desktop screen and stacks on a phone, light and dark", opts, async (t) => {
    for (const colorScheme of ["light", "dark"]) {
        const gui = await openGui(t, {colorScheme})
        const you = gui.player
        const page = you.page
        await you.open()
        await page.click("#book")
        await page.waitForFunction(() => !document.getElementById("book").checked)
        await you.drag("e2", "e4")
        await you.waitForPly(2)
        await you.drag("g1", "f3")
        await you.waitForPly(4)
        for (const [name, viewport] of [["1280x800", desktop], ["390x844", phone]]) {
            await you.screenshot("theme-" + colorScheme + "-" + name + ".png", viewport)
            const fit = await page.evaluate(() => {
                const inView = (id) => {
                    const r = document.getElementById(id).getBoundingClientRect()
                    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth
                }
                return {
                    scrolls: document.documentElement.scrollHeight > innerHeight,
                    sideways: document.documentElement.scrollWidth > innerWidth,
                    board: inView("board"), moves: inView("moves"), thinking: inView("thinking")
                }
            })
            assert.equal(fit.sideways, false, name)
            if (name === "1280x800")
                assert.deepEqual(fit, {scrolls: false, sideways: false, board: true, moves: true, thinking: true})
        }
        const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor)
        const dark = background.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0) < 200
        assert.equal(dark, colorScheme === "dark", "background " + background)
        assert.deepEqual(gui.problems, [])
    }
})

// A game with one plain blunder: 21...Qf5?? leaves the queen to the e-pawn.
const blunderGame = "1. d4 Nf6 2. Nf3 d5 3. c4 e6 4. Nc3 Be7 5. Bg5 O-O 6. e3 h6 7. Bh4 b6 8. cxd5 Nxd5 " +
    "9. Bxe7 Qxe7 10. Nxd5 exd5 11. Rc1 Be6 12. Qa4 c5 13. Qa3 Rc8 14. Bb5 a6 15. dxc5 bxc5 16. O-O Ra7 " +
    "17. Be2 Nd7 18. Nd4 Qf8 19. Nxe6 fxe6 20. e4 d4 21. f4 Qf5 22. exf5 exf5 *"

test("a review: progress, stop and go on, the graph and the marked blunder", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.fill("#pgn", blunderGame)
    await page.click("#import-pgn")
    await you.waitForPly(44)
    assert.equal(await page.locator("#review").isVisible(), false)

    await page.click("#review-start")
    await page.locator("#review-run").waitFor({state: "visible"})
    assert.match(await page.textContent("#review-status"), /^Reviewing… \d+ of 45 positions$/)
    assert.equal(await page.isDisabled("#review-start"), true)
    await page.waitForFunction(() => document.getElementById("review-progress").value >= 3)
    await page.click("#review-stop")
    await page.locator("#review-run").waitFor({state: "hidden"})
    const stoppedAt = await page.evaluate(() => document.getElementById("review-progress").value)
    assert.ok(stoppedAt < 45, "stopped at " + stoppedAt)
    assert.match(await page.textContent("#review-summary"), /\(so far\)$/)
    await page.waitForTimeout(700)
    assert.equal(await page.evaluate(() => document.getElementById("review-progress").value), stoppedAt)

    // Going on by keyboard: what was found stays, the rest follows.
    await page.focus("#review-start")
    await page.keyboard.press("Enter")
    await page.locator("#review-run").waitFor({state: "visible"})
    assert.ok(await page.evaluate(() => document.getElementById("review-progress").value) >= stoppedAt)
    await page.waitForFunction(() => document.getElementById("review-run").hidden &&
        /^White: .* · Black: [^(]*$/.test(document.getElementById("review-summary").textContent), null, {timeout: 60000})
    assert.equal(await page.isDisabled("#review-start"), true, "the game is reviewed")

    // The blunder in the move list, with the better move on hover.
    const qf5 = page.locator('#moves button[data-ply="42"]')
    assert.equal((await qf5.textContent()).trim(), "Qf5??")
    assert.match(await qf5.getAttribute("class"), /mark-blunder/)
    const better = (await qf5.getAttribute("title")).match(/^Blunder; best was (\S+)$/)
    assert.ok(better, await qf5.getAttribute("title"))
    assert.match(await page.textContent("#review-summary"), /Black: \d+ inaccurac(y|ies), \d+ mistakes?, [1-9]\d* blunders?/)

    // A click on the graph goes to that position, and the note says what was wrong.
    const graph = await page.locator("#eval-graph").boundingBox()
    await page.mouse.click(graph.x + 4 + (graph.width - 8) * 42 / 44, graph.y + graph.height / 2)
    await you.waitForPly(42)
    assert.equal(await page.textContent("#review-note"), "21... Qf5?? Blunder; best was " + better[1])
    assert.notEqual(await page.textContent("#eval-text"), "0.00", "the bar shows the review's score")
    // One step back: the better move is drawn on the board.
    await page.locator("#moves").click({position: {x: 2, y: 2}})
    await page.keyboard.press("ArrowLeft")
    await you.waitForPly(41)
    assert.match(await page.textContent("#review-note"), new RegExp("^Next, 21\\.\\.\\. Qf5\\?\\? — better was "))
    await page.locator("#board .arrows .arrow").waitFor({state: "attached"})
    const fit = await page.evaluate(() => {
        const inView = (id) => {
            const r = document.getElementById(id).getBoundingClientRect()
            return r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth
        }
        return {scrolls: document.documentElement.scrollHeight > innerHeight, board: inView("board"),
            graph: inView("eval-graph"), moves: inView("moves")}
    })
    assert.deepEqual(fit, {scrolls: false, board: true, graph: true, moves: true})
    await you.screenshot("review-1280x800.png", desktop)
    await you.screenshot("review-390x844.png", phone)
    assert.deepEqual(gui.problems, [])
})

test("a hint is drawn as an arrow and not played; analysis shows its lines; strength levels", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await you.setFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    await page.click("#hint")
    await page.waitForFunction(() => document.getElementById("hint-text").textContent === "Hint: Ra8#")
    await page.locator('#board .arrows .arrow[data-arrow="a1a8"]').waitFor({state: "attached"})
    assert.equal(await you.ply(), 0)
    await you.piece("a1", "wr").waitFor()
    await page.locator("#board").screenshot({path: path.join(artifacts, "hint.png")})
    // The person plays something else: the hint goes.
    await you.drag("a1", "a2")
    await you.waitForPly(1)
    await page.locator("#board .arrows .arrow").waitFor({state: "detached"})
    assert.equal(await page.textContent("#hint-text"), "")

    // Analysis: each line with its score; a hint asked for by keyboard leaves it running.
    await page.selectOption("#computer", "none")
    await page.waitForFunction(() => document.getElementById("computer").value === "none")
    await you.setFen("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3")
    await page.check("#analyze")
    await page.locator("#t-pv li").first().waitFor()
    assert.match(await page.locator("#t-pv li b").first().textContent(), /^([+-]?\d+\.\d\d|-?M\d+)$/)
    assert.notEqual((await page.locator("#t-pv li span").first().textContent()).trim(), "")
    await page.focus("#hint")
    await page.keyboard.press("Enter")
    await page.waitForFunction(() => /^Hint: \S+$/.test(document.getElementById("hint-text").textContent))
    await page.locator("#board .arrows .arrow").waitFor({state: "attached"})
    await page.waitForFunction(() => document.getElementById("t-depth").textContent !== "–")
    assert.equal(await page.textContent("#status"), "Analysing")

    // Three lines, best first, each with its score; the panel stays in view with the board.
    await page.selectOption("#lines", "3")
    await page.waitForFunction(() => document.querySelectorAll("#t-pv li").length === 3)
    const lines = await page.locator("#t-pv li").allTextContents()
    for (const line of lines) assert.match(line, /^([+-]?\d+\.\d\d|-?M\d+) \S+/)
    assert.equal(new Set(lines.map((l) => l.split(" ")[1])).size, 3, lines.join(" | "))
    const inView = await page.evaluate(() => {
        const r = document.getElementById("thinking").getBoundingClientRect()
        return r.bottom <= innerHeight && document.documentElement.scrollHeight <= innerHeight
    })
    assert.ok(inView, "the three lines fit a desktop screen")
    await page.waitForTimeout(1500)  // a few depths deeper
    await you.screenshot("analysis-3-lines-1280x800.png", desktop)
    await you.screenshot("analysis-3-lines-390x844.png", phone)
    await page.setViewportSize(desktop)

    // Strength levels, as ratings: the exported game names the level the computer plays at. The
    // level is set first: Black is to move, so the computer answers as soon as it has the side.
    assert.equal(await page.inputValue("#strength"), "full")
    await page.selectOption("#strength", "1200")
    await page.waitForFunction(() => document.getElementById("strength").value === "1200")
    await page.selectOption("#computer", "black")
    await page.waitForFunction(() => document.getElementById("computer").value === "black")
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export-pgn")])
    assert.match(readFileSync(await download.path(), "utf8"), /\[BlackElo "1200"\]/)
    await page.selectOption("#strength", "full")
    await page.waitForFunction(() => document.getElementById("strength").value === "full")
    // Threads: half the cores to begin with, for the computer and for the analysis apart.
    const cores = await page.locator("#threads option").count()
    assert.equal(await page.inputValue("#threads"), String(Math.max(1, Math.floor(cores / 2))))
    await page.selectOption("#analysis-threads", "1")
    await page.waitForFunction(() => document.getElementById("analysis-threads").value === "1")
    assert.equal(await page.inputValue("#threads"), String(Math.max(1, Math.floor(cores / 2))))
    assert.deepEqual(gui.problems, [])
})

test("a Chess960 game by mouse: both castlings dragged, the PGN with its variant", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.fill("#c960-number", "2")
    await page.click("#new-960")
    await page.waitForFunction(() => document.getElementById("fen").value.startsWith("bqnnrbkr/"))
    await page.selectOption("#computer", "none")  // the person plays both sides
    await page.waitForFunction(() => document.getElementById("computer").value === "none")
    await you.piece("e1", "wr").waitFor()

    let ply = 0
    async function drag(from, to) {
        await you.drag(from, to)
        await you.waitForPly(++ply)
    }
    for (const [from, to] of [["g2", "g3"], ["g7", "g6"], ["f1", "g2"], ["f8", "g7"]]) await drag(from, to)
    // White's king takes its rook and stays on g1; Black's is dragged to its castled square.
    await drag("g1", "h1")
    await you.piece("g1", "wk").waitFor()
    await you.piece("f1", "wr").waitFor()
    for (const [from, to] of [["c8", "b6"], ["c1", "d3"], ["d8", "e6"], ["d1", "e3"]]) await drag(from, to)
    await drag("g8", "c8")
    await you.piece("c8", "bk").waitFor()
    await you.piece("d8", "br").waitFor()
    assert.equal((await page.locator('#moves button[data-ply="5"]').textContent()).trim(), "O-O")
    assert.equal((await page.locator('#moves button[data-ply="10"]').textContent()).trim(), "O-O-O")
    await page.locator("#board").screenshot({path: path.join(artifacts, "chess960-castled.png")})

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export-pgn")])
    const pgn = readFileSync(await download.path(), "utf8")
    assert.match(pgn, /\[Variant "Chess960"\]/)
    assert.match(pgn, /\[SetUp "1"\]/)
    assert.match(pgn, /\[FEN "bqnnrbkr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/BQNNRBKR w HEhe - 0 1"\]/)
    assert.match(pgn, /3\. O-O Nb6 4\. Nd3 Ne6 5\. Ne3 O-O-O \*/)
    assert.deepEqual(gui.problems, [])
})

test("a game on the clock survives a restart of the program, and ends up in the library", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    // 3+2 before the first move: both clocks show three minutes.
    await page.selectOption("#time-control", "180000+2000")
    await page.locator("#clocks").waitFor()
    await page.waitForFunction(() => document.querySelector("#clock-black b").textContent === "3:00")
    assert.equal(await page.textContent("#clock-white b"), "3:00")
    await page.click("#book")
    await you.drag("e2", "e4")
    await you.waitForPly(2)
    await you.waitForRest()
    // White's first move took nothing and earned the increment; the computer thought on its own clock.
    assert.equal(await page.textContent("#clock-white b"), "3:02")
    assert.match(await page.textContent("#clock-black b"), /^(3:0[0-2]|2:[0-5]\d)$/)
    await page.waitForFunction(() => document.getElementById("clock-white").classList.contains("running"))
    const whiteBefore = await page.textContent("#clock-white b")
    await page.waitForTimeout(1200)
    assert.notEqual(await page.textContent("#clock-white b"), whiteBefore, "the running clock counts down")
    await you.screenshot("clocks-desktop.png", desktop)
    await you.screenshot("clocks-phone.png", phone)
    await page.setViewportSize(desktop)
    const moves = await you.moveList()

    // The program ends and starts again: the same address, and the open page comes back by itself.
    const before = gui.url
    assert.equal(await gui.restart("SIGHUP"), before)
    await page.locator("#error").waitFor({state: "visible"})
    await page.locator("#error").waitFor({state: "hidden", timeout: 15000})
    gui.offline = false
    assert.deepEqual(await you.moveList(), moves)
    assert.equal(await page.locator("#clocks").isVisible(), true)

    // Resigned, the game goes to the library, which reopens it to look at.
    await page.click("#resign")
    await you.confirm(true)
    await page.locator("#banner").waitFor()
    await page.click("#library-box summary")
    const entry = page.locator("#library button").first()
    await entry.waitFor()
    assert.match(await entry.textContent(), /^Human – Zelphyr[^]*0-1[^]*1 move/)
    await page.click("#new-white")
    await you.waitForPly(0)
    for (const [name, size] of [["library-desktop.png", desktop], ["library-phone.png", phone]]) {
        await page.setViewportSize(size)
        await page.locator("#library-box").scrollIntoViewIfNeeded()
        await you.screenshot(name)
    }
    await page.setViewportSize(desktop)
    await entry.click()
    await page.waitForFunction(() => document.getElementById("computer").value === "none")
    assert.deepEqual(await you.moveList(), moves)
    assert.match(await page.textContent("#banner"), /0-1/)
    assert.deepEqual(gui.problems, [])
})

// A loss on time read as a resignation once the game came back from the library.
test("a game lost on time reads so after a reload, in the library and opened from it", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    // A custom clock of six seconds, then the player lets it run out after the computer's answer.
    await page.selectOption("#time-control", "custom")
    await page.fill("#clock-minutes", "0.1")
    await page.fill("#clock-increment", "0")
    await page.click("#clock-apply")
    await page.waitForFunction(() => document.querySelector("#clock-white b").textContent === "6.0")
    await you.drag("e2", "e4")
    await you.waitForPly(2)
    await page.locator("#banner").waitFor({state: "visible", timeout: 15000})
    const lost = /^Game over, white loses on time! \(0-1\)$/
    assert.match(await page.textContent("#banner"), lost)

    await page.reload()
    await page.locator("#banner").waitFor({state: "visible"})
    assert.match(await page.textContent("#banner"), lost)
    assert.equal(await page.textContent("#clock-white b"), "0.0")

    await page.click("#library-box summary")
    const entry = page.locator("#library button").first()
    await entry.waitFor()
    assert.match(await entry.textContent(), /0-1[^]*White loses on time[^]*1 move/)
    await page.click("#new-white")
    await you.waitForPly(0)
    await page.locator("#banner").waitFor({state: "hidden"})
    await entry.click()
    await page.waitForFunction(() => document.getElementById("computer").value === "none")
    await page.locator("#banner").waitFor({state: "visible"})
    assert.match(await page.textContent("#banner"), lost)
    assert.deepEqual(gui.problems, [])
})

test("a move at an earlier point starts a new line only when the player says so", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.selectOption("#computer", "none")
    await page.waitForFunction(() => document.getElementById("analyze").disabled === false)
    for (const [from, to] of [["e2", "e4"], ["e7", "e5"], ["g1", "f3"]]) {
        const ply = await you.ply()
        await you.clickMove(from, to)
        await you.waitForPly(ply + 1)
    }
    await page.locator("#moves").focus()
    await page.keyboard.press("ArrowLeft")
    await you.waitForPly(2)
    await page.keyboard.press("ArrowLeft")
    await you.waitForPly(1)
    await you.drag("d7", "d5")
    await page.locator("#confirm").waitFor({state: "visible"})
    assert.match(await page.textContent("#confirm-text"), /2 later moves/)
    await you.confirm(false)
    await you.piece("d7", "bp").waitFor()
    assert.deepEqual(await you.moveList(), ["e4", "e5", "Nf3"])
    await you.drag("d7", "d5")
    await you.confirm(true)
    await you.waitForPly(2)
    assert.deepEqual(await you.moveList(), ["e4", "d5"])
    // Moves just taken back go without a question.
    await page.click("#undo")
    await you.waitForPly(1)
    await you.drag("c7", "c5")
    await you.waitForPly(2)
    assert.deepEqual(await you.moveList(), ["e4", "c5"])
    assert.deepEqual(gui.problems, [])
})

// Fault 7: the analysis of a set-up mate in one showed nothing.
test("the analysis of a mate in one shows its line", opts, async (t) => {
    const gui = await openGui(t)
    const you = gui.player
    const page = you.page
    await you.open()
    await page.selectOption("#computer", "none")
    await you.setFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    await page.waitForFunction(() => document.getElementById("analyze").disabled === false)
    await page.click("#analyze")
    await page.waitForFunction(() => document.getElementById("t-pv").textContent.includes("Ra8#"))
    assert.match(await page.textContent("#t-depth"), /^\d+$/)
    assert.equal(await page.textContent("#t-score"), "M1")
    assert.deepEqual(gui.problems, [])
})
