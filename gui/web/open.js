// Runs on the page the server shows to a browser without the token. A tab that had the game
// keeps its token in its session storage: a reload comes back through here and goes on to the
// game. A token that was refused (one of an earlier run of the server) is forgotten.
const key = "zelphyr-token"
const kept = sessionStorage.getItem(key)
if (kept && !new URLSearchParams(location.search).has("token")) {
    location.replace("/?token=" + encodeURIComponent(kept))
} else if (kept) {
    sessionStorage.removeItem(key)
}
