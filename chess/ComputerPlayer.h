#pragma once

namespace chess {

class ComputerPlayer {
public:
    static constexpr const char* engineName = "Zelphyr 1.04";
    // TODO(text mode): the player
};

} // namespace chess
