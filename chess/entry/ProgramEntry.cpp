/*
 * Passes the arguments after the program name to Main and returns its status.
 */
#include <string>
#include <vector>

#include "chess/entry/Main.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++)
        args.emplace_back(argv[i]);
    return chess::Main::main(args);
}
