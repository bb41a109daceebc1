#pragma once

#include <optional>
#include <string>

namespace chess {

/**
 * Read-only texts supplied with the program, looked up by absolute name.
 * "/book.txt" is the opening book compiled into the executable.
 *
 * Tests can register a text under any name (also over a built-in one) and
 * remove it again; a registered text wins over the built-in one. Thread-safe.
 */
class Resources {
public:
    /** The text of the resource called name, or nothing when there is none. */
    static std::optional<std::string> get(const std::string& name);

    /** Makes name deliver text until unregisterText(name). */
    static void registerText(const std::string& name, const std::string& text);
    /** Drops a registered text; a built-in text of that name shows again. */
    static void unregisterText(const std::string& name);

    Resources() = delete;
};

}  // namespace chess
