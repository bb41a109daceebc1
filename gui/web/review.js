// The review of a game as the server sends it, drawn here: its progress, the evaluation graph
// (White's expected score a position) and the marks of the moves that gave some of it away.

const $ = (id) => document.getElementById(id)
const SVG = "http://www.w3.org/2000/svg"

export const markSymbols = {inaccuracy: "?!", mistake: "?", blunder: "??"}
const markWords = {inaccuracy: "Inaccuracy", mistake: "Mistake", blunder: "Blunder"}

let shown = null       // the snapshot drawn
let goToPly = null     // what a click on the graph does

/** The review's marks by ply. */
export function marksOf(review) {
    const marks = new Map()
    for (const m of review ? review.marks : []) marks.set(m.ply, m)
    return marks
}

/** "Blunder; best was g6": the words for a marked move. */
export function markText(mark) {
    return markWords[mark.quality] + "; best was " + mark.best
}

function moveName(m) {
    return m.number + (m.color === "w" ? ". " : "... ") + m.san
}

/** Draws the review panel for snapshot s; goTo(ply) is called for a click on the graph. */
export function renderReview(s, goTo) {
    goToPly = goTo
    shown = s
    const r = s.review
    const present = r.total > 0
    $("review").hidden = !present
    document.body.classList.toggle("reviewed", present)
    if (!present) return
    $("review-run").hidden = !r.running
    $("review-progress").max = r.total
    $("review-progress").value = r.searched
    $("review-status").textContent = "Reviewing… " + r.searched + " of " + r.total + " positions"
    drawGraph()

    const marks = marksOf(r)
    const count = (color, quality) => r.marks.filter((m) => m.quality === quality &&
        s.moves[m.ply - 1].color === color).length
    const plurals = {inaccuracy: "inaccuracies", mistake: "mistakes", blunder: "blunders"}
    const side = (color, name) => name + ": " + ["inaccuracy", "mistake", "blunder"]
        .map((q) => count(color, q) + " " + (count(color, q) === 1 ? q : plurals[q])).join(", ")
    $("review-summary").textContent = r.complete || !r.running
        ? side("w", "White") + " · " + side("b", "Black") + (r.complete ? "" : " (so far)")
        : ""
    // The shown move's verdict, or the better move of the next one.
    const here = marks.get(s.ply), next = marks.get(s.ply + 1)
    $("review-note").textContent = here ? moveName(s.moves[s.ply - 1]) + markSymbols[here.quality] + " " + markText(here)
        : next ? "Next, " + moveName(s.moves[s.ply]) + markSymbols[next.quality] + " — better was " + next.best
        : ""
}

function drawGraph() {
    const svg = $("eval-graph")
    const r = shown.review
    const width = svg.clientWidth, height = svg.clientHeight
    svg.replaceChildren()
    if (!width || !height) return
    svg.setAttribute("viewBox", "0 0 " + width + " " + height)
    const last = Math.max(1, r.total - 1)
    const x = (i) => (i / last) * (width - 8) + 4
    const y = (w) => height - 3 - (w / 1000) * (height - 6)
    const add = (parent, name, attrs) => {
        const e = document.createElementNS(SVG, name)
        for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v)
        parent.append(e)
        return e
    }
    add(svg, "rect", {class: "graph-back", x: 0, y: 0, width, height})
    // White's share as an area from the foot, one run of known positions at a time.
    let run = []
    const runs = []
    r.positions.forEach((p, i) => {
        if (p) run.push([x(i), y(p.w)])
        else if (run.length) { runs.push(run); run = [] }
    })
    if (run.length) runs.push(run)
    for (const points of runs) {
        const line = points.map(([px, py]) => px.toFixed(1) + "," + py.toFixed(1)).join(" ")
        add(svg, "polygon", {class: "graph-white", points: points[0][0].toFixed(1) + "," + height + " " + line + " " +
            points.at(-1)[0].toFixed(1) + "," + height})
        add(svg, "polyline", {class: "graph-line", points: line})
    }
    add(svg, "line", {class: "graph-middle", x1: 0, x2: width, y1: y(500), y2: y(500)})
    add(svg, "line", {class: "graph-current", x1: x(shown.ply), x2: x(shown.ply), y1: 0, y2: height})
    for (const m of r.marks) {
        const p = r.positions[m.ply]
        if (!p) continue
        add(svg, "circle", {class: "graph-mark " + m.quality, cx: x(m.ply), cy: y(p.w), r: 4, "data-ply": m.ply})
            .append(Object.assign(document.createElementNS(SVG, "title"),
                {textContent: moveName(shown.moves[m.ply - 1]) + markSymbols[m.quality] + " " + markText(m)}))
    }
}

// A click goes to the position under it.
$("eval-graph").addEventListener("click", (e) => {
    if (!shown || !goToPly) return
    const box = e.currentTarget.getBoundingClientRect()
    const last = Math.max(1, shown.review.total - 1)
    const i = Math.round(((e.clientX - box.left - 4) / Math.max(1, box.width - 8)) * last)
    goToPly(Math.max(0, Math.min(shown.moves.length, i)))
})
new ResizeObserver(() => { if (shown && shown.review.total > 0) drawGraph() }).observe($("eval-graph"))
