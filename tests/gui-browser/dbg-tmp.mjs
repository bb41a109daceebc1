import {openGui} from "./harness.mjs"
const cleanups = []
const t = {after: (f) => cleanups.push(f)}
try {
    const gui = await openGui(t)
    await gui.context.addInitScript(() => {
        window.zlog = []
        const Real = window.EventSource
        window.EventSource = class extends Real {
            constructor(...a) { super(...a); this.addEventListener("open", () => window.zlog.push([performance.now().toFixed(0), "open"])); this.addEventListener("error", () => window.zlog.push([performance.now().toFixed(0), "error"])) }
        }
    })
    const you = await gui.newPlayer()
    await you.open()
    await you.page.waitForTimeout(40000)
    console.log(JSON.stringify(await you.page.evaluate(() => window.zlog)))
} finally { for (const f of cleanups.reverse()) await f() }
