#pragma once

#include <string>
#include <vector>

namespace chess {

/** The process entry: picks the front end from the command line and runs it. */
class Main {
public:
    /** args without the program name; returns the process exit status. */
    static int main(const std::vector<std::string>& args);

private:
    static int textMode();
};

}  // namespace chess
