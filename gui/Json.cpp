/*
 * Turns JSON text into a tree of values, and builds JSON text without such a tree. Reading is
 * recursive descent: parseJson makes a Parser for one text, whose methods share the position i and
 * the problem found, and a false result is passed straight up until parseAll reports it with the
 * offset. Writing appends to a single string, with jsonQuote escaping names and string values;
 * text given to addRaw goes in as it is.
 */
#include "gui/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace gui {

// The pointer leads into this value's own object vector, so it holds only while that vector is
// unchanged.
const JsonValue* JsonValue::get(std::string_view key) const {
    if (type != Type::OBJECT)
        return nullptr;
    const JsonValue* found = nullptr;
    // The loop runs to the end on purpose: for {"a":1,"a":2} the later match replaces the earlier
    // one and the result is 2.
    for (const auto& [k, v] : object)
        if (k == key)
            found = &v;
    return found;
}

// Judges the value, not its spelling: 3.0 and 1e2 give 3 and 100, while 2.5 gives nothing. The
// range is tested before the cast because converting a double that does not fit an int is
// undefined.
std::optional<int> JsonValue::asInt() const {
    if (type != Type::NUMBER || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

namespace {

// Serves one text once. Between calls i stands at the first character not yet consumed; after a
// failure it stays near the trouble and becomes the reported offset.
class Parser {
public:
    Parser(std::string_view text, int maxDepth) : text(text), maxDepth(maxDepth) {}

    std::optional<JsonValue> parseAll(std::string& error) {
        JsonValue v;
        skipSpace();
        // A value may parse well and still be followed by more text. Then no method has set
        // problem, so "1 2" is reported as "unexpected text" at offset 2.
        if (!value(v, 0) || (skipSpace(), i != text.size())) {
            if (problem.empty())
                problem = "unexpected text";
            error = "Malformed JSON at offset " + std::to_string(i) + ": " + problem;
            return std::nullopt;
        }
        return v;
    }

private:
    // Returns false so that callers can record the reason and give up in one statement.
    bool fail(const char* why) {
        problem = why;
        return false;
    }

    void skipSpace() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            i++;
    }

    // substr is cut off at the end of the text, so a shortened word such as "tru" just compares
    // unequal.
    bool literal(std::string_view word) {
        if (text.substr(i, word.size()) != word)
            return fail("unknown literal");
        i += word.size();
        return true;
    }

    // Picks the rule from the first character alone. The type is set before the rest is checked,
    // which does no harm because parseAll discards the tree on failure. depth counts the
    // containers around this value.
    bool value(JsonValue& v, int depth) {
        if (i >= text.size())
            return fail("unexpected end");
        switch (text[i]) {
        case '{': return objectValue(v, depth + 1);
        case '[': return arrayValue(v, depth + 1);
        case '"': v.type = JsonValue::Type::STRING; return stringValue(v.string);
        case 't':
            v.type = JsonValue::Type::BOOL;
            v.boolean = true;
            return literal("true");
        case 'f':
            v.type = JsonValue::Type::BOOL;
            v.boolean = false;
            return literal("false");
        case 'n': v.type = JsonValue::Type::NUL; return literal("null");
        // Whatever starts no other kind of value ends up here too, and numberValue refuses it with
        // "unexpected character".
        default: v.type = JsonValue::Type::NUMBER; return numberValue(v.number);
        }
    }

    bool objectValue(JsonValue& v, int depth) {
        // The limit bounds the recursion, and with it the stack that nested input can use. With
        // maxDepth 1, "[1]" passes, but the inner array of "[[1]]" arrives with depth 2 and fails.
        if (depth > maxDepth)
            return fail("nested too deeply");
        v.type = JsonValue::Type::OBJECT;
        i++;
        skipSpace();
        if (i < text.size() && text[i] == '}') {
            i++;
            return true;
        }
        for (;;) {
            skipSpace();
            // After a comma the loop comes back here, so {"a":1,} fails: a name is required and
            // '}' is found.
            if (i >= text.size() || text[i] != '"')
                return fail("expected a member name");
            std::string key;
            if (!stringValue(key))
                return false;
            skipSpace();
            if (i >= text.size() || text[i] != ':')
                return fail("expected ':'");
            i++;
            skipSpace();
            JsonValue member;
            if (!value(member, depth))
                return false;
            v.object.push_back(JsonMember{std::move(key), std::move(member)});
            skipSpace();
            if (i < text.size() && text[i] == ',') {
                i++;
                continue;
            }
            if (i < text.size() && text[i] == '}') {
                i++;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool arrayValue(JsonValue& v, int depth) {
        if (depth > maxDepth)
            return fail("nested too deeply");
        v.type = JsonValue::Type::ARRAY;
        i++;
        skipSpace();
        if (i < text.size() && text[i] == ']') {
            i++;
            return true;
        }
        for (;;) {
            skipSpace();
            JsonValue item;
            // In "[1,]" the ']' after the comma is taken for the start of a value and refused, so
            // a trailing comma is an error here as well.
            if (!value(item, depth))
                return false;
            v.array.push_back(std::move(item));
            skipSpace();
            if (i < text.size() && text[i] == ',') {
                i++;
                continue;
            }
            if (i < text.size() && text[i] == ']') {
                i++;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Reads exactly four hex digits, either case, shifting the earlier ones up: "00e9" gives 0xE9.
    // i ends after them.
    bool hex4(unsigned& code) {
        if (text.size() - i < 4)
            return fail("short \\u escape");
        code = 0;
        for (int k = 0; k < 4; k++) {
            const char c = text[i++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    // Writes one code point as one to four bytes. U+20AC takes the third branch: 0xE0|0x2,
    // 0x80|0x02, 0x80|0x2C, that is E2 82 AC. stringValue has ruled out lone surrogates before
    // calling.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Expects i at the opening quote and appends the decoded text to out. Bytes from 0x80 up are
    // copied without checking that they form valid UTF-8.
    bool stringValue(std::string& out) {
        i++;  // the opening quote
        for (;;) {
            if (i >= text.size())
                return fail("unterminated string");
            const char c = text[i++];
            if (c == '"')
                return true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= text.size())
                return fail("unterminated string");
            const char e = text[i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return fail("lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low;
                    if (text.substr(i, 2) != "\\u")
                        return fail("lone high surrogate");
                    i += 2;
                    if (!hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail("lone high surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: return fail("bad escape");
            }
        }
    }

    // Checks the JSON grammar by hand first, because strtod alone also accepts forms such as
    // "0x10", "inf" and ".5".
    bool numberValue(double& out) {
        const std::size_t start = i;
        auto digits = [&] {
            const std::size_t from = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                i++;
            return i > from;
        };
        if (i < text.size() && text[i] == '-')
            i++;
        // Nothing but a fraction or exponent may follow a leading zero. For "012" the number ends
        // after the 0, and the caller then trips over the "12".
        if (i < text.size() && text[i] == '0')
            i++;
        else if (!digits())
            return fail("unexpected character");
        if (i < text.size() && text[i] == '.') {
            i++;
            if (!digits())
                return fail("digits expected after '.'");
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            i++;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                i++;
            if (!digits())
                return fail("digits expected in the exponent");
        }
        // strtod needs a terminating zero, which a view into the middle of the text does not have.
        const std::string number(text.substr(start, i - start));
        out = std::strtod(number.c_str(), nullptr);
        // Text such as 1e999 is well formed but becomes infinity.
        if (!std::isfinite(out))
            return fail("number out of range");
        return true;
    }

    std::string_view text;
    int maxDepth;
    std::size_t i = 0;
    std::string problem;
};

}  // namespace

std::optional<JsonValue> parseJson(std::string_view text, std::string& error, int maxDepth) {
    return Parser(text, maxDepth).parseAll(error);
}

std::string jsonQuote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// body starts as "{", so a size above 1 means that a member is already there and a comma is due.
// Names are not checked for repeats.
void JsonObject::key(std::string_view k) {
    if (body.size() > 1)
        body += ',';
    body += jsonQuote(k);
    body += ':';
}

JsonObject& JsonObject::add(std::string_view k, std::string_view value) {
    key(k);
    body += jsonQuote(value);
    return *this;
}

// A string literal would rather convert to bool than to string_view, which is why the class also
// has an overload for const char*.
JsonObject& JsonObject::add(std::string_view k, bool value) {
    key(k);
    body += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, std::int64_t value) {
    key(k);
    body += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::addNull(std::string_view k) {
    key(k);
    body += "null";
    return *this;
}

// The text is not checked; a malformed one spoils the whole object.
JsonObject& JsonObject::addRaw(std::string_view k, std::string_view json) {
    key(k);
    body += json;
    return *this;
}

// No items give "[]".
std::string jsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t k = 0; k < items.size(); k++) {
        if (k > 0)
            out += ',';
        out += jsonQuote(items[k]);
    }
    return out + "]";
}

}  // namespace gui
