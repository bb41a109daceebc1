#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gui {

struct JsonMember;

/** A parsed JSON value: the small reader the page's requests need. */
class JsonValue {
public:
    enum class Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT };

    Type type = Type::NUL;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::vector<JsonMember> object;  // in input order; the last of equal keys wins

    /** The member named key of an object, or nullptr (also for a value that is no object). */
    const JsonValue* get(std::string_view key) const;
    /** The number as an int when it is a whole number within 32 bits. */
    std::optional<int> asInt() const;
};

// Its own struct rather than a pair: a pair needs the complete JsonValue where it is declared.
struct JsonMember {
    std::string key;
    JsonValue value;
};

/**
 * Parses one JSON text (RFC 8259) with nothing but white space around it. On malformed input,
 * nesting deeper than maxDepth or lone surrogates it returns nothing and says why in error.
 */
std::optional<JsonValue> parseJson(std::string_view text, std::string& error, int maxDepth = 64);

/** s as a quoted JSON string; control characters escaped, other bytes as they are. */
std::string jsonQuote(std::string_view s);

/** Builds one JSON object member by member. */
class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view value);
    JsonObject& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonObject& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
    JsonObject& add(std::string_view key, bool value);
    JsonObject& add(std::string_view key, int value) { return add(key, std::int64_t(value)); }
    JsonObject& add(std::string_view key, std::int64_t value);
    JsonObject& addNull(std::string_view key);
    /** json must be a JSON text already (an object, an array ...). */
    JsonObject& addRaw(std::string_view key, std::string_view json);
    std::string str() const { return body + "}"; }

private:
    void key(std::string_view k);
    std::string body = "{";
};

/** A JSON array of the given strings. */
std::string jsonStringArray(const std::vector<std::string>& items);

}  // namespace gui
