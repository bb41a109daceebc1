/*
 * Writes each line, its newline and the flush under one function-local mutex, shared by callers on
 * all streams.
 */
#include "uci/LineOutput.h"

#include <mutex>
#include <ostream>

namespace uci {

namespace {
std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

void LineOutput::println(std::ostream& os, const std::string& line) {
    std::lock_guard<std::mutex> lock(outputMutex());
    os << line << '\n';
    os.flush();
}

}  // namespace uci
