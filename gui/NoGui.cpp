#include <cstdio>

#include "gui/GuiMain.h"

namespace gui {

// Built in place of the graphical front end when Boost was not found.
int guiMain() {
    std::fprintf(stderr,
                 "The graphical front end is not available in this build: it needs Boost "
                 "(Debian package libboost-dev) when the program is built; start it with \"uci\" for "
                 "engine mode or without arguments for text mode.\n");
    return 1;
}

}  // namespace gui
