#include "gui/GameSession.h"

#include <map>
#include <mutex>
#include <vector>

#include "chess/ChessParseError.h"
#include "chess/MoveGen.h"
#include "chess/Position.h"
#include "chess/TextIO.h"
#include "chess/UndoInfo.h"

namespace gui {

using chess::Move;
using chess::Position;
using chess::TextIO;

struct GameSession::Impl {
    std::mutex mutex;
    std::string startFen = TextIO::startPosFEN;
    std::vector<Move> moves;
    int generation = 0;
    std::map<int, EventSink> sinks;
    int nextId = 1;

    Position current() const {
        Position pos = TextIO::readFEN(startFen);
        for (const Move& m : moves) {
            chess::UndoInfo ui;
            pos.makeMove(m, ui);
        }
        return pos;
    }

    static std::string uciText(const Move& m) {
        std::string s = TextIO::squareToString(m.from) + TextIO::squareToString(m.to);
        if (m.promoteTo != 0)
            s += static_cast<char>(std::tolower(TextIO::pieceToChar(m.promoteTo)[0]));
        return s;
    }

    static std::vector<Move> legalMoves(Position& pos) {
        chess::MoveGen gen;
        chess::MoveList& pseudo = gen.pseudoLegalMoves(pos);
        chess::MoveList legal = chess::MoveGen::removeIllegal(pos, pseudo);
        gen.returnMoveList(pseudo);
        return std::vector<Move>(legal.begin(), legal.end());
    }

    std::string snapshot() const {
        Position pos = TextIO::readFEN(startFen);
        std::string list;
        for (std::size_t i = 0; i < moves.size(); i++) {
            const bool white = pos.isWhiteMove();
            const std::optional<Move> m = moves[i];
            const std::string san = TextIO::moveToString(pos, *m, false);
            chess::UndoInfo ui;
            pos.makeMove(*m, ui);
            list += (i ? "," : "") + std::string("{\"ply\":") + std::to_string(i + 1) +
                    ",\"number\":" + std::to_string(i / 2 + 1) + ",\"color\":\"" + (white ? "w" : "b") +
                    "\",\"san\":\"" + san + "\",\"uci\":\"" + uciText(*m) + "\"}";
        }
        std::string legal;
        const std::vector<Move> legalList = legalMoves(pos);
        for (const Move& m : legalList)
            legal += (legal.empty() ? "\"" : ",\"") + uciText(m) + "\"";
        const bool check = chess::MoveGen::inCheck(pos);
        std::string state = "alive", message, result = "*";
        if (legalList.empty()) {
            state = check ? (pos.isWhiteMove() ? "black_mate" : "white_mate") : "stalemate";
            result = check ? (pos.isWhiteMove() ? "0-1" : "1-0") : "1/2-1/2";
            message = check ? (pos.isWhiteMove() ? "Game over, black mates!" : "Game over, white mates!")
                            : "Game over, draw by stalemate!";
        }
        const std::string last = moves.empty() ? "null" : "\"" + uciText(moves.back()) + "\"";
        return "{\"generation\":" + std::to_string(generation) + ",\"fen\":\"" + TextIO::toFEN(pos) +
               "\",\"turn\":\"" + (pos.isWhiteMove() ? "w" : "b") + "\",\"legal\":[" + legal +
               "],\"moves\":[" + list + "],\"ply\":" + std::to_string(moves.size()) + ",\"lastMove\":" + last +
               ",\"check\":" + (check ? "true" : "false") +
               ",\"drawOffer\":false,\"claim\":{\"repetition\":false,\"fifty\":false},\"state\":\"" + state +
               "\",\"message\":\"" + message + "\",\"result\":\"" + result +
               "\",\"computer\":\"none\",\"book\":true,\"timeMs\":1000,\"thinking\":false,"
               "\"analyzing\":false,\"startFen\":\"" + startFen + "\"}";
    }

    // The value of a flat string field: enough for the stand-in's few commands.
    static std::optional<std::string> field(std::string_view body, std::string_view key) {
        std::string quoted = "\"";
        quoted.append(key);
        quoted += '"';
        std::size_t at = body.find(quoted);
        if (at == std::string_view::npos)
            return std::nullopt;
        at = body.find('"', body.find(':', at + quoted.size()));
        const std::size_t end = body.find('"', at + 1);
        if (at == std::string_view::npos || end == std::string_view::npos)
            return std::nullopt;
        return std::string(body.substr(at + 1, end - at - 1));
    }

    static Reply error(int status, const std::string& message) {
        return {status, "{\"ok\":false,\"error\":\"" + message + "\"}"};
    }

    Reply apply(std::string_view name, std::string_view body) {
        if (body.empty() || body.front() != '{' || body.back() != '}')
            return error(400, "Malformed JSON");
        if (name == "move") {
            const std::optional<std::string> text = field(body, "move");
            if (!text)
                return error(400, "Missing move");
            Position pos = current();
            for (const Move& m : legalMoves(pos))
                if (uciText(m) == *text) {
                    moves.push_back(m);
                    return ok();
                }
            return error(400, "Invalid move: " + *text);
        }
        if (name == "new") {
            startFen = TextIO::startPosFEN;
            moves.clear();
            return ok();
        }
        if (name == "undo") {
            if (!moves.empty())
                moves.pop_back();
            return ok();
        }
        if (name == "setpos") {
            const std::optional<std::string> fen = field(body, "fen");
            try {
                TextIO::readFEN(fen.value_or(""));
            } catch (const chess::ChessParseError& e) {
                return error(400, e.what());
            }
            startFen = *fen;
            moves.clear();
            return ok();
        }
        if (name == "pgn")
            return {200, "{\"ok\":true,\"snapshot\":" + snapshot() + ",\"pgn\":\"\"}"};
        return error(404, "Unknown command: " + std::string(name));
    }

    Reply ok() {
        generation++;
        const std::string snap = snapshot();
        for (auto& [id, sink] : sinks)
            sink("snapshot", snap);
        return {200, "{\"ok\":true,\"snapshot\":" + snap + "}"};
    }
};

GameSession::GameSession() : impl(new Impl) {}
GameSession::~GameSession() { delete impl; }

Reply GameSession::handle(std::string_view name, std::string_view body) {
    std::lock_guard lock(impl->mutex);
    return impl->apply(name, body);
}

std::string GameSession::snapshotJson() {
    std::lock_guard lock(impl->mutex);
    return impl->snapshot();
}

int GameSession::subscribe(EventSink sink) {
    std::lock_guard lock(impl->mutex);
    sink("snapshot", impl->snapshot());
    impl->sinks.emplace(impl->nextId, std::move(sink));
    return impl->nextId++;
}

void GameSession::unsubscribe(int id) {
    std::lock_guard lock(impl->mutex);
    impl->sinks.erase(id);
}

} // namespace gui
