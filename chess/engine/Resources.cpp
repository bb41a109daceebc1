/*
 * Looks a name up in a mutex-guarded map of registered texts first, then falls back to the one
 * embedded text.
 */
#include "chess/engine/Resources.h"

#include <cstddef>
#include <map>
#include <mutex>

namespace chess::embedded {
extern const char bookTxtData[];
extern const std::size_t bookTxtSize;
}  // namespace chess::embedded

namespace chess {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::string> texts;
};

// Built on first use, so even static initialisers elsewhere can register texts.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::optional<std::string> Resources::get(const std::string& name) {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.texts.find(name);
        // The returned copy is made while the lock is held, so a later unregisterText cannot touch
        // it.
        if (it != r.texts.end())
            return it->second;
    }
    // Constant data, read after the lock is released; the explicit size makes a terminating zero
    // unnecessary.
    if (name == "/book.txt")
        return std::string(embedded::bookTxtData, embedded::bookTxtSize);
    return std::nullopt;
}

void Resources::registerText(const std::string& name, const std::string& text) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.texts[name] = text;
}

void Resources::unregisterText(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.texts.erase(name);
}

}  // namespace chess
