// Starts `zelphyr gui` and a chromium driven by playwright-core for one test, and gives the
// test what a person has: the board's squares to click and drag, the page to read.
//
// ZELPHYR_BINARY: the program (default build/zelphyr); ZELPHYR_CHROMIUM: the browser (default
// chromium on PATH); ZELPHYR_ARTIFACTS: where screenshots go (default build/gui-browser).
import {spawn, execFileSync} from "node:child_process"
import {mkdtempSync, mkdirSync, rmSync, existsSync} from "node:fs"
import {tmpdir} from "node:os"
import path from "node:path"
import {fileURLToPath} from "node:url"
import {chromium} from "playwright-core"

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..")
const binary = process.env.ZELPHYR_BINARY || path.join(root, "build/zelphyr")
export const artifacts = process.env.ZELPHYR_ARTIFACTS || path.join(root, "build/gui-browser")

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
if (missing && process.env.CI) throw new Error("browser test cannot run in CI: " + missing)
/** The reason the browser test cannot run here, or false. */
export const skip = missing ? "skipped: " + missing : false

// `zelphyr gui` on a free port, its games in dataDir; resolves with the printed address once it is there.
function startGui(dataDir) {
    const child = spawn(binary, ["gui"], {
        env: {...process.env, ZELPHYR_GUI_OPEN: "0", ZELPHYR_GUI_PORT: "", ZELPHYR_GUI_DATA: dataDir},
        stdio: ["ignore", "pipe", "inherit"]
    })
    return new Promise((resolve, reject) => {
        let out = ""
        child.stdout.on("data", (chunk) => {
            out += chunk
            if (out.includes("\n")) resolve({child, url: out.split("\n")[0]})
        })
        child.on("exit", (code) => reject(new Error("zelphyr gui ended with " + code + " before its address")))
    })
}

// Delays events as a slow or reordering connection would: after Player.holdNextSnapshot(ms),
// the next snapshot reaches the page ms later, after those sent behind it.
function holdSnapshots() {
    const Real = window.EventSource
    window.EventSource = class extends Real {
        addEventListener(type, listener, options) {
            if (type !== "snapshot") return super.addEventListener(type, listener, options)
            super.addEventListener(type, (e) => {
                const hold = window.zelphyrHoldNextSnapshot
                window.zelphyrHoldNextSnapshot = 0
                if (hold) setTimeout(() => listener(e), hold)
                else listener(e)
            }, options)
        }
    }
}

/**
 * A running program and a browser on it, closed when the test ends. Every console error and
 * page error lands in problems, except a refused command's failed request while the test
 * expects one (see Player.refused).
 */
export async function openGui(t, {viewport = {width: 1280, height: 800}, colorScheme = "light"} = {}) {
    mkdirSync(artifacts, {recursive: true})
    // Never the user's own games.
    const dataDir = mkdtempSync(path.join(tmpdir(), "zelphyr-gui-data-"))
    let {child, url} = await startGui(dataDir)
    const origin = new URL(url).origin
    const profile = mkdtempSync(path.join(tmpdir(), "zelphyr-chromium-"))
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: browserPath,
        headless: true,
        acceptDownloads: true,
        viewport,
        colorScheme,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync"]
    })
    await context.addInitScript(holdSnapshots)
    const problems = []
    t.after(async () => {
        await context.close()
        rmSync(profile, {recursive: true, force: true})
        // Its last save is written on the way out.
        const ended = new Promise((resolve) => child.once("exit", resolve))
        child.kill("SIGTERM")
        await ended
        rmSync(dataDir, {recursive: true, force: true})
    })
    context.on("request", (request) => {
        const u = new URL(request.url())
        if (u.protocol !== "blob:" && u.protocol !== "data:" && u.origin !== origin)
            problems.push("request to another host: " + request.url())
    })
    const gui = {url, origin, context, problems, refusals: 0, dataDir}
    // Ends the program with signal and starts it again on the same games; resolves with its new address.
    gui.restart = async (signal = "SIGTERM") => {
        const ended = new Promise((resolve) => child.once("exit", resolve))
        // Until the test says the page is back, its tries to reach the program fail as they must.
        gui.offline = true
        child.kill(signal)
        await ended
        ;({child, url} = await startGui(dataDir))
        return url
    }
    gui.newPlayer = async () => {
        const page = await context.newPage()
        const player = new Player(page, gui)
        page.on("pageerror", (e) => problems.push("page error: " + e.message))
        page.on("console", (m) => {
            if (m.type() !== "error") return
            if (gui.refusals > 0 && /status of 4\d\d/.test(m.text())) return
            if (gui.offline && /ERR_CONNECTION_REFUSED/.test(m.text())) return
            problems.push("console error: " + m.text())
        })
        return player
    }
    const first = context.pages()[0]
    if (first) await first.close()
    gui.player = await gui.newPlayer()
    return gui
}

/** One tab with the game, and what a person does in it. */
export class Player {
    constructor(page, gui) {
        this.page = page
        this.gui = gui
    }

    async open() {
        await this.page.goto(this.gui.url)
        await this.page.waitForFunction(() => document.body.dataset.ply !== undefined)
    }

    async holdNextSnapshot(ms) {
        await this.page.evaluate((hold) => { window.zelphyrHoldNextSnapshot = hold }, ms)
    }

    piece(square, piece) {
        return this.page.locator(`#board .pieces g[data-square="${square}"]` + (piece ? `[data-piece="${piece}"]` : ""))
    }

    square(square) {
        return this.page.locator(`#board rect[data-square="${square}"]`)
    }

    dots() {
        return this.page.locator("#board .marker.marker-dot")
    }

    async center(square) {
        const box = await this.square(square).boundingBox()
        return {x: box.x + box.width / 2, y: box.y + box.height / 2}
    }

    async drag(from, to) {
        const a = await this.center(from), b = await this.center(to)
        await this.page.mouse.move(a.x, a.y)
        await this.page.mouse.down()
        await this.page.mouse.move(b.x, b.y, {steps: 8})
        await this.page.mouse.up()
    }

    async click(square) {
        const c = await this.center(square)
        await this.page.mouse.click(c.x, c.y)
    }

    /** Two clicks, as a person plays a move by clicking. */
    async clickMove(from, to) {
        await this.click(from)
        await this.dots().first().waitFor()
        await this.click(to)
    }

    async waitForPly(ply) {
        await this.page.waitForFunction((p) => document.body.dataset.ply === String(p), ply)
    }

    async ply() {
        return Number(await this.page.evaluate(() => document.body.dataset.ply))
    }

    /** Waits until no search runs and the page shows it. */
    async waitForRest() {
        await this.page.waitForFunction(() => document.body.dataset.thinking === "false")
    }

    async setFen(fen) {
        await this.page.fill("#fen", fen)
        await this.page.click("#set-fen")
        await this.page.waitForFunction((f) => document.getElementById("fen").value === f, fen)
    }

    /** Which side is at the bottom of the board, as the squares lie on screen. */
    async bottomSide() {
        const a1 = await this.square("a1").boundingBox(), a8 = await this.square("a8").boundingBox()
        return a1.y > a8.y ? "white" : "black"
    }

    /** Runs action while a refused command is expected: its failed request is no problem. */
    async refused(action) {
        this.gui.refusals++
        try {
            await action()
            await this.page.locator("#error").waitFor({state: "visible"})
        } finally {
            this.gui.refusals--
        }
        return (await this.page.textContent("#error")).trim()
    }

    /** Answers the page's question to confirm. */
    async confirm(yes) {
        await this.page.locator("#confirm").waitFor({state: "visible"})
        await this.page.click(yes ? "#confirm-yes" : "#confirm-no")
        await this.page.locator("#confirm").waitFor({state: "hidden"})
    }

    /** The text of the move list's buttons, in order. */
    async moveList() {
        return (await this.page.locator("#moves button[data-ply]").allTextContents()).map((s) => s.trim())
    }

    async screenshot(name, viewport) {
        if (viewport) await this.page.setViewportSize(viewport)
        await this.page.waitForTimeout(300)  // the board follows the new size
        await this.page.screenshot({path: path.join(artifacts, name)})
    }
}
