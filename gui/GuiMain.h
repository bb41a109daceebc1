#pragma once

namespace gui {

/**
 * `zelphyr gui`: serves the game on a local page until Ctrl-C or SIGTERM. Settings come from the
 * environment (ZELPHYR_GUI_PORT, ZELPHYR_GUI_OPEN). Returns the process exit status.
 */
int guiMain();

}  // namespace gui
