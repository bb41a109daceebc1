#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gui {

/** A command's answer: HTTP status and the JSON body. */
struct Reply {
    int status;
    std::string json;
};

/**
 * Stand-in for the game layer the server serves, with the same interface: one game, commands by
 * name, snapshots to subscribers. It knows moves, new games, set positions and undo only.
 */
class GameSession {
public:
    GameSession();
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    Reply handle(std::string_view name, std::string_view body);
    std::string snapshotJson();

    using EventSink = std::function<void(std::string_view event, std::string_view json)>;
    int subscribe(EventSink sink);
    void unsubscribe(int id);

private:
    struct Impl;
    Impl* impl;
};

} // namespace gui
