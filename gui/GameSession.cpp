#include "gui/GameSession.h"

#include <chrono>
#include <ctime>

#include "chess/board/Clock.h"
#include "chess/engine/EngineName.h"
#include "chess/board/MoveGen.h"
#include "chess/board/TextIO.h"
#include "chess/board/UciMove.h"
#include "gui/Json.h"

namespace gui {

using chess::GameRecord;
using chess::Move;
using chess::MoveList;
using chess::Position;
using chess::TextIO;
using GameState = GameRecord::GameState;

/** What a command did: status 200 with extra reply members, or an error message. */
struct GameSession::Outcome {
    int status = 200;
    std::string error;
    std::string extraKey;
    std::string extraJson;

    static Outcome fail(int status, std::string message) { return Outcome{status, std::move(message), "", ""}; }
};

namespace {

const char* stateName(GameState s) {
    switch (s) {
    case GameState::ALIVE: return "alive";
    case GameState::WHITE_MATE: return "white_mate";
    case GameState::BLACK_MATE: return "black_mate";
    case GameState::WHITE_STALEMATE: return "white_stalemate";
    case GameState::BLACK_STALEMATE: return "black_stalemate";
    case GameState::DRAW_REP: return "draw_rep";
    case GameState::DRAW_50: return "draw_50";
    case GameState::DRAW_NO_MATE: return "draw_no_mate";
    case GameState::DRAW_AGREE: return "draw_agree";
    case GameState::RESIGN_WHITE: return "resign_white";
    case GameState::RESIGN_BLACK: return "resign_black";
    }
    return "alive";
}

/** A string member; nothing when it is missing or no string. */
std::optional<std::string> stringMember(const JsonValue& req, const char* name) {
    const JsonValue* v = req.get(name);
    if (v == nullptr || v->type != JsonValue::Type::STRING)
        return std::nullopt;
    return v->string;
}

/** An optional bool member: false when absent; nothing when present but not a bool. */
std::optional<bool> boolMember(const JsonValue& req, const char* name) {
    const JsonValue* v = req.get(name);
    if (v == nullptr)
        return false;
    if (v->type != JsonValue::Type::BOOL)
        return std::nullopt;
    return v->boolean;
}

std::string todayPgnDate() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr)
        return "????.??.??";
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y.%m.%d", &tm);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- thinking reports

/** Turns the search's reports into thinking events: every completed depth, the rest throttled. */
class GameSession::Thinking : public chess::Search::Listener {
public:
    static constexpr std::int64_t THROTTLE_MS = 100;

    explicit Thinking(GameSession& session) : session(session) {}

    /** Before a search of root starts. */
    void reset(std::int64_t searchGeneration, const Position& rootPos) {
        gen = searchGeneration;
        root = rootPos;
        haveReport = false;
        lastSent = 0;
    }

    void notifyDepth(int depth) override {
        // A stop that came before the search had set its limits is applied here.
        if (session.stopRequested)
            session.computer.stopSearch();
        if (depth > 1 && haveReport && !session.stopRequested)
            send(true);
    }

    void notifyCurrMove(const Move&, int) override {}

    void notifyPV(int depth, int score, int time, int nodes, int nps, bool isMate, bool upperBound, bool lowerBound,
                  const MoveList& pv) override {
        const int sign = root.whiteMove ? 1 : -1;
        reportDepth = depth;
        mate = isMate;
        whiteScore = score * sign;
        bound = upperBound ? "upper" : lowerBound ? "lower" : "";
        statsNodes = nodes;
        statsNps = nps;
        statsTime = time;
        pvSan.clear();
        pvUci.clear();
        Position p(root);
        for (std::size_t i = 0; i < pv.size(); i++) {
            const Move& m = pv[i];
            bool legal = false;
            for (const Move& lm : moveGen.legalMoves(p))
                legal = legal || lm.equals(m);
            if (!legal)
                break;
            pvSan.push_back(pgnSan(p, m));
            pvUci.push_back(chess::UciMove::toString(m));
            chess::UndoInfo ui;
            p.makeMove(m, ui);
        }
        haveReport = true;
        sendThrottled();
    }

    void notifyStats(int nodes, int nps, int time) override {
        statsNodes = nodes;
        statsNps = nps;
        statsTime = time;
        if (haveReport)
            sendThrottled();
    }

private:
    void sendThrottled() {
        if (chess::steadyMillis() - lastSent >= THROTTLE_MS && !session.stopRequested)
            send(false);
    }

    void send(bool final) {
        lastSent = chess::steadyMillis();
        JsonObject score;
        score.add(mate ? "mate" : "cp", whiteScore);
        JsonObject ev;
        ev.add("generation", gen)
            .add("depth", reportDepth)
            .addRaw("score", score.str())
            .addRaw("pv", jsonStringArray(pvSan))
            .addRaw("pvUci", jsonStringArray(pvUci))
            .add("nodes", statsNodes)
            .add("nps", statsNps)
            .add("timeMs", statsTime)
            .add("final", final);
        if (!bound.empty())
            ev.add("bound", bound);
        session.sendEvent("thinking", ev.str());
    }

    GameSession& session;
    chess::MoveGen moveGen;
    std::int64_t gen = 0;
    Position root;
    bool haveReport = false;
    std::int64_t lastSent = 0;
    int reportDepth = 0;
    bool mate = false;
    int whiteScore = 0;
    std::string bound;
    std::vector<std::string> pvSan;
    std::vector<std::string> pvUci;
    int statsNodes = 0;
    int statsNps = 0;
    int statsTime = 0;
};

// ---------------------------------------------------------------- life, events, snapshots

GameSession::GameSession()
    : record(std::make_unique<GameRecord>()), computer(quiet, false), thinking(std::make_unique<Thinking>(*this)) {
    computer.verbose = false;
    computer.listener = thinking.get();
}

GameSession::~GameSession() {
    std::lock_guard<std::mutex> cmd(commandMutex);
    stopSearch(true);
}

int GameSession::subscribe(EventSink sink) {
    std::unique_lock<std::mutex> lock(stateMutex);
    const std::string snap = snapshotLocked();
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    lock.unlock();
    const int id = nextSinkId++;
    auto it = sinks.emplace(id, std::move(sink)).first;
    it->second("snapshot", snap);
    return id;
}

void GameSession::unsubscribe(int id) {
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    sinks.erase(id);
}

void GameSession::sendEvent(std::string_view event, const std::string& json) {
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    for (auto& [id, sink] : sinks)
        sink(event, json);
}

void GameSession::publish(std::unique_lock<std::mutex>& lock) {
    const std::string snap = snapshotLocked();
    // Taken before the state is let go, so snapshots leave in the order of the changes.
    std::lock_guard<std::mutex> sinkLock(sinkMutex);
    lock.unlock();
    for (auto& [id, sink] : sinks)
        sink("snapshot", snap);
}

std::string GameSession::snapshotJson() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return snapshotLocked();
}

bool GameSession::computerToMove() const {
    return computerSide != Side::NONE && (computerSide == Side::WHITE) == record->pos.whiteMove;
}

bool GameSession::isAlive() {
    return record->getGameState() == GameState::ALIVE;
}

std::optional<Move> GameSession::findMove(std::string_view text) {
    for (const Move& m : record->legalMoves(record->pos))
        if (chess::UciMove::toString(m) == text)
            return m;
    return std::nullopt;
}

std::string GameSession::snapshotLocked() {
    const GameRecord& r = *record;
    const GameState state = record->getGameState();
    const bool alive = state == GameState::ALIVE;
    const bool humanTurn = alive && !computerToMove();

    std::vector<std::string> legal;
    if (humanTurn)
        for (const Move& m : record->legalMoves(r.pos))
            legal.push_back(chess::UciMove::toString(m));

    const Position start = r.startPosition();
    Position p(start);
    std::string moves = "[";
    for (std::size_t i = 0; i < r.moveList.size(); i++) {
        const Move& m = r.moveList[i];
        JsonObject mv;
        mv.add("ply", int(i) + 1)
            .add("number", p.fullMoveCounter)
            .add("color", p.whiteMove ? "w" : "b")
            .add("san", pgnSan(p, m))
            .add("uci", chess::UciMove::toString(m));
        if (i > 0)
            moves += ',';
        moves += mv.str();
        chess::UndoInfo ui;
        p.makeMove(m, ui);
    }
    moves += "]";

    const std::optional<Move> last = r.getLastMove();
    const std::string result = GameRecord::resultToken(state);
    JsonObject claim;
    claim.add("repetition", humanTurn && r.claimHolds({chess::DrawRule::REPETITION, std::nullopt}))
        .add("fifty", humanTurn && r.claimHolds({chess::DrawRule::FIFTY, std::nullopt}));

    JsonObject snap;
    snap.add("generation", generation)
        .add("fen", TextIO::toFEN(r.pos))
        .add("turn", r.pos.whiteMove ? "w" : "b")
        .addRaw("legal", jsonStringArray(legal))
        .addRaw("moves", moves)
        .add("ply", r.currentMove);
    if (last)
        snap.add("lastMove", chess::UciMove::toString(*last));
    else
        snap.addNull("lastMove");
    snap.add("check", chess::MoveGen::inCheck(r.pos))
        .add("drawOffer", humanTurn && r.haveDrawOffer())
        .addRaw("claim", claim.str())
        .add("state", stateName(state))
        .add("message", GameRecord::gameStateMessage(state))
        .add("result", result.empty() ? "*" : result)
        .add("computer", computerSide == Side::WHITE   ? "white"
                         : computerSide == Side::BLACK ? "black"
                                                       : "none")
        .add("book", bookOn)
        .add("timeMs", timeMs)
        .add("thinking", searching && !searchIsAnalysis)
        .add("analyzing", analyzing)
        .add("startFen", TextIO::toFEN(start));
    return snap.str();
}

// ---------------------------------------------------------------- the search thread

void GameSession::stopSearch(bool discard) {
    bool running;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!searchThread.joinable())
            return;
        running = searching;
        if (running) {
            if (discard)
                generation++;
            stopRequested = true;
        }
    }
    if (running)
        computer.stopSearch();
    searchThread.join();
}

void GameSession::startSearchIfDue(bool midRecord) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (searching || !isAlive())
        return;
    // A search that ended by itself has published its answer and let go of the state.
    if (searchThread.joinable())
        searchThread.join();
    // While the record is being reviewed the computer waits to be asked.
    const bool atEnd = record->currentMove == int(record->moveList.size());
    const bool move = computerToMove() && (atEnd || midRecord);
    const bool analysis = !move && analyzing && computerSide == Side::NONE;
    if (!move && !analysis)
        return;
    computer.bookEnabled = bookOn && !analysis;
    const int t = analysis ? -1 : timeMs;
    computer.timeLimit(t, t);
    thinking->reset(generation, record->pos);
    stopRequested = false;
    searching = true;
    searchIsAnalysis = analysis;
    searchThread = std::thread(&GameSession::runSearch, this, generation, analysis, record->pos, record->getHistory());
}

void GameSession::runSearch(std::int64_t searchGeneration, bool analysis, Position pos,
                            std::vector<Position> history) {
    std::optional<chess::ComputerPlayer::Decision> decision;
    try {
        decision = computer.decide(pos, history);
    } catch (const std::exception&) {
        // No move: the human may go on.
    }
    std::unique_lock<std::mutex> lock(stateMutex);
    searching = false;
    if (analysis || searchGeneration != generation || !decision) {
        if (searchGeneration == generation)
            publish(lock);  // the thinking flag is off
        return;
    }
    if (decision->claim)
        record->claimDraw({*decision->claim, decision->move});
    else if (decision->move)
        record->playMove(*decision->move);
    generation++;
    publish(lock);
}

bool GameSession::waitUntilIdle(int timeoutMs) {
    const std::int64_t end = chess::steadyMillis() + timeoutMs;
    for (;;) {
        bool idle;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            idle = !searching;
        }
        if (idle) {
            // The search's last snapshot may still be on its way to the sinks: publish holds
            // sinkMutex until they have it.
            std::lock_guard<std::mutex> sinkLock(sinkMutex);
            return true;
        }
        if (chess::steadyMillis() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---------------------------------------------------------------- commands

Reply GameSession::handle(std::string_view name, std::string_view body) {
    using Command = Outcome (GameSession::*)(const JsonValue&);
    static const std::map<std::string_view, Command> commands = {
        {"move", &GameSession::cmdMove},           {"new", &GameSession::cmdNew},
        {"computer", &GameSession::cmdComputer},   {"swap", &GameSession::cmdSwap},
        {"movenow", &GameSession::cmdMoveNow},     {"undo", &GameSession::cmdUndo},
        {"redo", &GameSession::cmdRedo},           {"goto", &GameSession::cmdGoto},
        {"settings", &GameSession::cmdSettings},   {"analyze", &GameSession::cmdAnalyze},
        {"setpos", &GameSession::cmdSetPos},       {"pgn", &GameSession::cmdPgn},
        {"importpgn", &GameSession::cmdImportPgn}, {"draw", &GameSession::cmdDraw},
        {"resign", &GameSession::cmdResign},
    };
    auto error = [](int status, const std::string& message) {
        return Reply{status, JsonObject().add("ok", false).add("error", message).str()};
    };
    const auto it = commands.find(name);
    if (it == commands.end())
        return error(404, "Unknown command: " + std::string(name));
    std::string parseError;
    std::optional<JsonValue> req = parseJson(body.empty() ? std::string_view("{}") : body, parseError);
    if (!req)
        return error(400, parseError);
    if (req->type != JsonValue::Type::OBJECT)
        return error(400, "The request body must be a JSON object");

    std::lock_guard<std::mutex> cmd(commandMutex);
    Outcome out;
    try {
        out = (this->*(it->second))(*req);
    } catch (const std::bad_alloc&) {
        out = Outcome::fail(413, "Out of memory");
    } catch (const std::exception& e) {
        // No thread for the search, say: the page hears of it, the server goes on.
        out = Outcome::fail(500, std::string("Internal error: ") + e.what());
    }
    if (out.status != 200)
        return error(out.status, out.error);
    JsonObject reply;
    reply.add("ok", true).addRaw("snapshot", snapshotJson());
    if (!out.extraKey.empty())
        reply.addRaw(out.extraKey, out.extraJson);
    return Reply{200, reply.str()};
}

void GameSession::afterChange() {
    startSearchIfDue();
    std::unique_lock<std::mutex> lock(stateMutex);
    publish(lock);
}

GameSession::Outcome GameSession::cmdMove(const JsonValue& req) {
    const std::optional<std::string> text = stringMember(req, "move");
    const std::optional<bool> offer = boolMember(req, "offerDraw");
    if (!text || !offer)
        return Outcome::fail(400, "Expected {\"move\":\"e2e4\"} with an optional \"offerDraw\":true");
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!isAlive())
            return Outcome::fail(409, "The game is over");
        if (computerToMove())
            return Outcome::fail(409, "It is the computer's move");
        if (!findMove(*text))
            return Outcome::fail(400, "Invalid move: " + *text);
    }
    stopSearch(true);  // an analysis of the old position
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const Move m = *findMove(*text);
        if (*offer)
            record->offerDraw(m);
        else
            record->playMove(m);
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdNew(const JsonValue& req) {
    const JsonValue* human = req.get("human");
    Side computerPlays = Side::BLACK;
    if (human != nullptr) {
        if (human->type != JsonValue::Type::STRING || (human->string != "white" && human->string != "black"))
            return Outcome::fail(400, "Expected {\"human\":\"white\"} or {\"human\":\"black\"}");
        computerPlays = human->string == "white" ? Side::BLACK : Side::WHITE;
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        record->newGame();
        computer.clearTT();
        computerSide = computerPlays;
        analyzing = false;
        importedTags.clear();
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdComputer(const JsonValue& req) {
    const std::optional<std::string> side = stringMember(req, "side");
    if (!side || (*side != "white" && *side != "black" && *side != "none"))
        return Outcome::fail(400, "Expected {\"side\":\"white\"}, \"black\" or \"none\"");
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        computerSide = *side == "white" ? Side::WHITE : *side == "black" ? Side::BLACK : Side::NONE;
        if (computerSide != Side::NONE)
            analyzing = false;
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdSwap(const JsonValue&) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (computerSide == Side::NONE)
            return Outcome::fail(409, "The computer plays neither side");
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        computerSide = computerSide == Side::WHITE ? Side::BLACK : Side::WHITE;
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdMoveNow(const JsonValue&) {
    bool thinks;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        thinks = searching && !searchIsAnalysis;
        if (!thinks && (!isAlive() || !computerToMove()))
            return Outcome::fail(409, "The computer is not to move");
    }
    if (thinks) {
        stopSearch(false);  // the search plays its best move so far
        return {};
    }
    // Reviewing an earlier position where the computer is to move: it plays from there.
    stopSearch(true);
    startSearchIfDue(true);
    std::unique_lock<std::mutex> lock(stateMutex);
    publish(lock);
    return {};
}

GameSession::Outcome GameSession::cmdUndo(const JsonValue&) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (record->currentMove == 0)
            return Outcome::fail(409, "Nothing to undo");
    }
    // Stopped first: an answer landing meanwhile changes how far back the human's turn is.
    stopSearch(true);
    bool undone = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Back to the human's previous turn: past the computer's moves, never into its turn.
        const bool startWhite = record->startPosition().whiteMove;
        auto computerAt = [&](int ply) {
            const bool white = (ply % 2 == 0) == startWhite;
            return computerSide != Side::NONE && (computerSide == Side::WHITE) == white;
        };
        int plies = 1;
        while (record->currentMove - plies >= 0 && computerAt(record->currentMove - plies))
            plies++;
        if (record->currentMove - plies >= 0) {
            for (int i = 0; i < plies; i++)
                record->undoMove();
            generation++;
            undone = true;
        }
    }
    afterChange();
    if (!undone)
        return Outcome::fail(409, "Nothing to undo");
    return {};
}

GameSession::Outcome GameSession::cmdRedo(const JsonValue&) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (record->currentMove >= int(record->moveList.size()))
            return Outcome::fail(409, "Nothing to redo");
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Forward to the human's next turn, or to the end of the record.
        do
            record->redoMove();
        while (computerToMove() && record->currentMove < int(record->moveList.size()));
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdGoto(const JsonValue& req) {
    const JsonValue* v = req.get("ply");
    const std::optional<int> ply = v != nullptr ? v->asInt() : std::nullopt;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!ply || *ply < 0 || *ply > int(record->moveList.size()))
            return Outcome::fail(400,
                                 "Expected {\"ply\":n} with n from 0 to " + std::to_string(record->moveList.size()));
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        while (record->currentMove > *ply)
            record->undoMove();
        while (record->currentMove < *ply)
            record->redoMove();
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdSettings(const JsonValue& req) {
    const JsonValue* time = req.get("timeMs");
    const JsonValue* book = req.get("book");
    if ((time != nullptr && time->type != JsonValue::Type::NUMBER) ||
        (book != nullptr && book->type != JsonValue::Type::BOOL))
        return Outcome::fail(400, "Expected {\"timeMs\":n,\"book\":true|false}, either optional");
    {
        // For the next search; the running one keeps its limits.
        std::unique_lock<std::mutex> lock(stateMutex);
        if (time != nullptr)
            timeMs = time->number < MIN_TIME_MS   ? MIN_TIME_MS
                     : time->number > MAX_TIME_MS ? MAX_TIME_MS
                                                  : int(time->number);
        if (book != nullptr)
            bookOn = book->boolean;
        publish(lock);
    }
    return {};
}

GameSession::Outcome GameSession::cmdAnalyze(const JsonValue& req) {
    const JsonValue* on = req.get("on");
    if (on == nullptr || on->type != JsonValue::Type::BOOL)
        return Outcome::fail(400, "Expected {\"on\":true|false}");
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (on->boolean && computerSide != Side::NONE)
            return Outcome::fail(409, "Analysis needs the computer to play neither side");
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        analyzing = on->boolean;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdSetPos(const JsonValue& req) {
    const std::optional<std::string> fen = stringMember(req, "fen");
    if (!fen)
        return Outcome::fail(400, "Expected {\"fen\":\"...\"}");
    Position pos;
    try {
        pos = TextIO::readFEN(*fen);
    } catch (const chess::ChessParseError& e) {
        return Outcome::fail(400, e.what());
    } catch (const chess::NumberFormatError& e) {
        return Outcome::fail(400, e.what());
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        record->setPos(pos);
        computer.clearTT();
        importedTags.clear();
        // As in text mode, the human takes the side to move.
        if (computerToMove())
            computerSide = computerSide == Side::WHITE ? Side::BLACK : Side::WHITE;
        generation++;
    }
    afterChange();
    return {};
}

std::string GameSession::pgnLocked() {
    const GameState state = record->getGameState();
    const std::string token = GameRecord::resultToken(state);
    const std::string result = token.empty() ? "*" : token;
    auto player = [&](Side side) { return computerSide == side ? std::string(chess::engineName) : "Human"; };
    PgnTags tags = {
        {"Event", "Casual game"},
        {"Site", "?"},
        {"Date", todayPgnDate()},
        {"Round", "-"},
        {"White", player(Side::WHITE)},
        {"Black", player(Side::BLACK)},
        {"Result", result},
    };
    // An imported game keeps its own names.
    for (const auto& [name, value] : importedTags) {
        if (name == "Result" || name == "SetUp" || name == "FEN")
            continue;
        bool roster = false;
        for (auto& tag : tags)
            if (tag.first == name) {
                tag.second = value;
                roster = true;
            }
        if (!roster)
            tags.emplace_back(name, value);
    }
    const Position start = record->startPosition();
    const std::string startFen = TextIO::toFEN(start);
    if (startFen != TextIO::startPosFEN) {
        tags.emplace_back("SetUp", "1");
        tags.emplace_back("FEN", startFen);
    }
    std::vector<std::string> san;
    Position p(start);
    for (int i = 0; i < record->currentMove; i++) {
        san.push_back(pgnSan(p, record->moveList[i]));
        chess::UndoInfo ui;
        p.makeMove(record->moveList[i], ui);
    }
    return writePgn(tags, start, san, result);
}

GameSession::Outcome GameSession::cmdPgn(const JsonValue&) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return Outcome{200, "", "pgn", jsonQuote(pgnLocked())};
}

GameSession::Outcome GameSession::cmdImportPgn(const JsonValue& req) {
    const std::optional<std::string> text = stringMember(req, "pgn");
    if (!text)
        return Outcome::fail(400, "Expected {\"pgn\":\"...\"}");
    std::string error;
    const std::optional<PgnGame> game = readPgn(*text, error);
    if (!game)
        return Outcome::fail(400, error);
    if (game->moves.size() > std::size_t(MAX_IMPORT_PLIES))
        return Outcome::fail(400, "The game is longer than " + std::to_string(MAX_IMPORT_PLIES) + " plies");

    // Played out on a record of its own: nothing changes unless every move is legal.
    auto imported = std::make_unique<GameRecord>();
    if (const std::optional<std::string> fen = tagValue(game->tags, "FEN")) {
        try {
            imported->setPos(TextIO::readFEN(*fen));
        } catch (const std::runtime_error& e) {
            return Outcome::fail(400, "Invalid FEN tag: " + std::string(e.what()));
        }
    }
    for (const std::string& move : game->moves) {
        Position& p = imported->pos;
        const std::string number = std::to_string(p.fullMoveCounter) + (p.whiteMove ? ". " : "... ");
        const std::optional<Move> m = TextIO::stringToMove(p, move);
        if (!m || !imported->playMove(*m))
            return Outcome::fail(400, "Invalid move in the PGN: " + number + move);
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        record = std::move(imported);
        computer.clearTT();
        importedTags = game->tags;
        if (computerToMove())
            computerSide = computerSide == Side::WHITE ? Side::BLACK : Side::WHITE;
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdDraw(const JsonValue& req) {
    const std::optional<std::string> action = stringMember(req, "action");
    if (!action || (*action != "claim" && *action != "accept"))
        return Outcome::fail(400, "Expected {\"action\":\"claim\"} (with an optional \"move\") or \"accept\"");
    std::optional<chess::DrawClaim> claim;  // none: the offer is accepted
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!isAlive())
            return Outcome::fail(409, "The game is over");
        if (computerToMove())
            return Outcome::fail(409, "It is the computer's move");
        if (*action == "accept") {
            if (!record->haveDrawOffer())
                return Outcome::fail(409, "No draw offer to accept");
        } else {
            std::optional<Move> m;
            if (const JsonValue* mv = req.get("move")) {
                if (mv->type != JsonValue::Type::STRING)
                    return Outcome::fail(400, "Expected \"move\":\"e2e4\"");
                m = findMove(mv->string);
                if (!m)
                    return Outcome::fail(400, "Invalid move: " + mv->string);
            }
            for (const chess::DrawRule rule : {chess::DrawRule::REPETITION, chess::DrawRule::FIFTY})
                if (!claim && record->claimHolds({rule, m}))
                    claim = chess::DrawClaim{rule, m};
            if (!claim)
                return Outcome::fail(409, "No draw can be claimed");
        }
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (claim)
            record->claimDraw(*claim);
        else
            record->acceptDraw();
        generation++;
    }
    afterChange();
    return {};
}

GameSession::Outcome GameSession::cmdResign(const JsonValue&) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!isAlive())
            return Outcome::fail(409, "The game is over");
    }
    stopSearch(true);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The human resigns, also while the computer is to move; with two humans the side to move.
        if (computerSide == Side::NONE)
            record->resign();
        else if (isAlive())  // the computer's answer may have ended it meanwhile
            record->resignState = computerSide == Side::BLACK ? GameState::RESIGN_WHITE : GameState::RESIGN_BLACK;
        generation++;
    }
    afterChange();
    return {};
}

}  // namespace gui
