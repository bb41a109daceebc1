#pragma once

#include <string_view>

namespace gui {

/** One page file compiled into the program. */
struct WebFile {
    std::string_view path;  // "/index.html", "/vendor/cm-chessboard/src/Chessboard.js", ...
    std::string_view contentType;
    std::string_view body;
};

/** The embedded file with exactly this path, or nullptr. */
const WebFile* findWebFile(std::string_view path);

}  // namespace gui
