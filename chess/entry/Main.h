#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chess {

/**
 * The process entry: picks the front end from the command line and runs it. "uci" alone is
 * engine mode, "gui" alone the graphical front end; "bench", alone or with a positive depth,
 * runs the fixed-depth searches of the node-count signature and ends with the line
 * "<nodes> nodes <nps> nps". Anything else, "bench" with other arguments included, is text mode.
 */
class Main {
public:
    /** args without the program name; returns the process exit status. */
    static int main(const std::vector<std::string>& args);

private:
    static int textMode();
    /** The depth that args ask the bench for, or nothing when they do not ask for it. */
    static std::optional<int> benchDepth(const std::vector<std::string>& args);
    static int bench(int depth);
};

}  // namespace chess
