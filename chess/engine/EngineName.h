#pragma once

namespace chess {

/** The name the engine gives itself in every front end. */
inline constexpr const char* engineName = "Zelphyr 1.04";
inline constexpr const char* engineAuthor = "Ormsvard";

}  // namespace chess
