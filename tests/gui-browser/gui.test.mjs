// Plays through `zelphyr gui` in Debian's chromium, driven by playwright-core: a drag, the
// engine's answer and its thinking, a takeback, a promotion through the chooser, a refused FEN,
// a mate by two clicks with its banner, the exported PGN checked by an independent rules
// library, and a second tab that opens on the game as it stands.
//
// ZELPHYR_BINARY: the program (default build/zelphyr); ZELPHYR_CHROMIUM: the browser (default
// chromium on PATH); ZELPHYR_ARTIFACTS: where screenshots go (default build/gui-browser).
// Without a browser the test is skipped, except under CI, where that is a failure.
import {test} from "node:test"
import assert from "node:assert/strict"
import {spawn, execFileSync} from "node:child_process"
import {mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync} from "node:fs"
import {tmpdir} from "node:os"
import path from "node:path"
import {fileURLToPath} from "node:url"
import {Chess} from "chess.js"
import {chromium} from "playwright-core"

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..")
const binary = process.env.ZELPHYR_BINARY || path.join(root, "build/zelphyr")
const artifacts = process.env.ZELPHYR_ARTIFACTS || path.join(root, "build/gui-browser")
const inCi = !!process.env.CI

function findChromium() {
    if (process.env.ZELPHYR_CHROMIUM) return process.env.ZELPHYR_CHROMIUM
    for (const name of ["chromium", "chromium-browser"]) {
        try {
            return execFileSync("sh", ["-c", "command -v " + name], {encoding: "utf8"}).trim()
        } catch {
            // not this one
        }
    }
    return null
}

const browserPath = findChromium()
const missing = !browserPath ? "no chromium found (apt-get install chromium)"
    : !existsSync(binary) ? "no program at " + binary + " (build it first)" : null
if (missing && inCi) throw new Error("browser test cannot run in CI: " + missing)

// `zelphyr gui` on a free port; resolves with the printed address once it is there.
function startGui() {
    const child = spawn(binary, ["gui"], {
        env: {...process.env, ZELPHYR_GUI_OPEN: "0", ZELPHYR_GUI_PORT: "0"},
        stdio: ["ignore", "pipe", "inherit"]
    })
    return new Promise((resolve, reject) => {
        let out = ""
        child.stdout.on("data", (chunk) => {
            out += chunk
            const line = out.split("\n")[0]
            if (out.includes("\n")) resolve({child, url: line})
        })
        child.on("exit", (code) => reject(new Error("zelphyr gui ended with " + code + " before its address")))
    })
}

test("a game through the browser", {skip: missing ? "skipped: " + missing : false, timeout: 180000}, async (t) => {
    mkdirSync(artifacts, {recursive: true})
    const {child, url} = await startGui()
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/)
    const origin = new URL(url).origin
    const profile = mkdtempSync(path.join(tmpdir(), "zelphyr-chromium-"))
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: browserPath,
        headless: true,
        acceptDownloads: true,
        viewport: {width: 1100, height: 900},
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync"]
    })
    const problems = []
    const roundTrips = []
    t.after(async () => {
        await context.close()
        rmSync(profile, {recursive: true, force: true})
        child.kill("SIGTERM")
    })
    context.on("request", (request) => {
        const u = new URL(request.url())
        if (u.protocol !== "blob:" && u.protocol !== "data:" && u.origin !== origin)
            problems.push("request to another host: " + request.url())
    })
    const page = context.pages()[0] || await context.newPage()
    page.on("pageerror", (e) => problems.push("page error: " + e.message))
    // A refusal the test asks for shows in the console as the failed request it is; nothing else may.
    let refusalExpected = false
    page.on("console", (m) => {
        if (m.type() !== "error") return
        if (refusalExpected && /status of 400/.test(m.text())) return
        problems.push("console error: " + m.text())
    })

    await page.goto(url)
    assert.equal(new URL(page.url()).search, "", "the token stays in the address bar")
    const pieceOn = (square, piece) => page.locator(`#board .pieces g[data-square="${square}"][data-piece="${piece}"]`)
    await pieceOn("e2", "wp").waitFor()

    async function squareCenter(square) {
        const box = await page.locator(`#board rect[data-square="${square}"]`).boundingBox()
        return {x: box.x + box.width / 2, y: box.y + box.height / 2}
    }
    async function drag(from, to) {
        const a = await squareCenter(from), b = await squareCenter(to)
        await page.mouse.move(a.x, a.y)
        await page.mouse.down()
        await page.mouse.move(b.x, b.y, {steps: 8})
        await page.mouse.up()
    }
    async function waitForPly(ply) {
        await page.waitForFunction((p) => document.body.dataset.ply === String(p), ply)
    }
    // From the drop to the snapshot that shows the move, as the page measured it.
    async function noteRoundTrip(what) {
        const ms = await page.waitForFunction(() => window.zelphyrRoundTrip).then((h) => h.jsonValue())
        await page.evaluate(() => { window.zelphyrRoundTrip = undefined })
        roundTrips.push(what + " " + ms.toFixed(1) + " ms")
    }
    async function setFen(fen) {
        await page.fill("#fen", fen)
        await page.click("#set-fen")
        await page.waitForFunction((f) => document.getElementById("fen").value === f, fen)
    }
    const board = page.locator("#board")

    // 1. e2-e4 by dragging, with the book off so that the engine thinks aloud.
    await page.click("#book")
    await page.waitForFunction(() => !document.getElementById("book").checked)
    await drag("e2", "e4")
    await pieceOn("e4", "wp").waitFor()
    await noteRoundTrip("e2e4")
    await waitForPly(2)
    const reply = page.locator('#moves button[data-ply="2"]')
    const replySan = (await reply.textContent()).trim()
    assert.match(replySan, /^[NBRQK]?[a-h]?[1-8]?x?[a-h][1-8]|^O-O/)
    assert.equal((await page.locator('#moves button[data-ply="1"]').textContent()).trim(), "e4")
    assert.match(await page.textContent("#opening"), /^[A-E]\d\d \S/)
    const replyUci = await reply.getAttribute("title")
    await page.locator(`#board .pieces g[data-square="${replyUci.substring(2, 4)}"]`).waitFor()
    await page.locator(`#board .pieces g[data-square="${replyUci.substring(0, 2)}"]`).waitFor({state: "detached"})
    assert.match(await page.textContent("#t-depth"), /^\d+$/)
    assert.match(await page.textContent("#t-score"), /^([+-]?\d+\.\d\d|-?M\d+)$/)
    assert.notEqual((await page.textContent("#t-pv")).trim(), "")
    await board.screenshot({path: path.join(artifacts, "1-engine-reply.png")})

    // 2. Take back: both plies go, the pawn is home again.
    await page.click("#undo")
    await waitForPly(0)
    await pieceOn("e2", "wp").waitFor()
    await pieceOn("e4", "wp").waitFor({state: "detached"})
    assert.equal(await page.textContent("#opening"), "")

    // 3. A promotion through the chooser, to a knight.
    await setFen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1")
    await pieceOn("a7", "wp").waitFor()
    await drag("a7", "a8")
    const knight = page.locator('#board .promotion-dialog-button-group[data-piece="wn"]')
    await knight.waitFor()
    await page.waitForTimeout(400)  // the chooser fades in
    await board.screenshot({path: path.join(artifacts, "2-promotion-chooser.png")})
    await knight.click()
    await pieceOn("a8", "wn").waitFor()
    await noteRoundTrip("a7a8n")
    assert.equal(await page.locator('#moves button[data-ply="1"]').getAttribute("title"), "a7a8n")

    // A position the FEN reader refuses: its message is shown and the game stays as it was.
    refusalExpected = true
    await page.fill("#fen", "4k3/8/8/8/8/8/8/4K2P w - - 0 1")
    await page.click("#set-fen")
    await page.locator("#error").waitFor({state: "visible"})
    assert.equal(await page.textContent("#error"), "Pawn on first/last rank")
    refusalExpected = false
    await pieceOn("a8", "wn").waitFor()
    assert.equal(await page.evaluate(() => document.body.dataset.ply), "1")

    // 4. Mate in one by two clicks, and the banner.
    await setFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    await pieceOn("a1", "wr").waitFor()
    await page.locator('#board rect[data-square="a1"]').click()
    await page.locator('#board rect[data-square="a8"]').click()
    await page.locator("#banner").waitFor({state: "visible"})
    await noteRoundTrip("a1a8")
    assert.match(await page.textContent("#banner"), /mate/i)
    await page.screenshot({path: path.join(artifacts, "3-mate-banner.png")})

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
    const second = await context.newPage()
    second.on("pageerror", (e) => problems.push("second tab: page error: " + e.message))
    second.on("console", (m) => { if (m.type() === "error") problems.push("second tab: console error: " + m.text()) })
    await second.goto(url)
    await second.locator("#banner").waitFor({state: "visible"})
    assert.equal(await second.textContent("#banner"), await page.textContent("#banner"))
    await second.locator('#board .pieces g[data-square="a8"][data-piece="wr"]').waitFor()

    assert.deepEqual(problems, [])
    console.log("move round-trip (drop to snapshot): " + roundTrips.join(", "))
})
