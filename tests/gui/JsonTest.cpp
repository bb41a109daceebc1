/*
 * Checks the JSON reader and writer of the gui: parseJson turns text into a tree of JsonValue or
 * gives an error, and JsonObject builds text by chained calls. The last test joins the two by
 * parsing what was written.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/Json.h"

using gui::JsonObject;
using gui::JsonValue;
using gui::parseJson;

TEST(JsonTest, ReadsValuesEscapesAndNesting) {
    std::string error;
    const auto v = parseJson(
        R"( {"a":[1,-2.5e2,true,false,null],"s":"q\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","o":{},"a2":[],"k":1,"k":2} )",
        error);
    ASSERT_TRUE(v) << error;
    const JsonValue* a = v->get("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->array.size(), 5u);
    EXPECT_EQ(a->array[0].asInt(), 1);
    // -2.5e2 is written with a fraction and an exponent but is the whole number -250, so asInt
    // accepts it as well.
    EXPECT_EQ(a->array[1].number, -250);
    EXPECT_EQ(a->array[1].asInt(), -250);
    EXPECT_TRUE(a->array[2].boolean);
    EXPECT_EQ(a->array[4].type, JsonValue::Type::NUL);
    EXPECT_EQ(v->get("s")->string, "q\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(v->get("o")->type, JsonValue::Type::OBJECT);
    EXPECT_EQ(v->get("k")->asInt(), 2);  // the last of equal keys
    EXPECT_EQ(v->get("missing"), nullptr);
    EXPECT_EQ(a->get("a"), nullptr);  // not an object

    EXPECT_FALSE(parseJson("1.5", error)->asInt());
    // Above 2147483647, the largest 32-bit int, so asInt gives nothing although the number itself
    // parses.
    EXPECT_FALSE(parseJson("3000000000", error)->asInt());
}

TEST(JsonTest, RefusesMalformedText) {
    // One level deeper than the 64 accepted below.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    const char* cases[] = {
        "",           " ",     "{",     "}",       "[1,]",        "{\"a\":}",    "{\"a\" 1}",   "{a:1}",
        "{\"a\":1,}", "[1 2]", "01",    "1.",      "-",           "1e",          "+1",          ".5",
        "tru",        "nul",   "\"abc", "\"\\x\"", "\"\\u12g4\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
        "\"a\nb\"",   "{} {}", "1e999", "\"\\",    "[\"\\u00",
    };
    std::string error;
    for (const char* c : cases) {
        // Cleared so that a message left by the previous case cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(parseJson(c, error)) << c;
        EXPECT_TRUE(error.starts_with("Malformed JSON at offset ")) << c << ": " << error;
    }
    EXPECT_FALSE(parseJson(deep, error));
    EXPECT_TRUE(parseJson(std::string(64, '[') + std::string(64, ']'), error)) << error;
    // The length is given because the text contains a NUL byte, at which a plain C string would
    // end.
    EXPECT_FALSE(parseJson(std::string("\"a\0b\"", 5), error));
}

TEST(JsonTest, WritesObjectsWithEscapedStrings) {
    // addRaw takes text that is already JSON, here an array, and puts it in without quotes.
    const std::string json = JsonObject()
                                 .add("s", std::string("a\"b\\c\n\x01"))
                                 .add("n", -3)
                                 .add("b", true)
                                 .addNull("z")
                                 .addRaw("r", gui::jsonStringArray({"x", "y"}))
                                 .str();
    EXPECT_EQ(json, R"({"s":"a\"b\\c\n\u0001","n":-3,"b":true,"z":null,"r":["x","y"]})");
    std::string error;
    const auto back = parseJson(json, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->get("s")->string, "a\"b\\c\n\x01");
    EXPECT_EQ(JsonObject().str(), "{}");
}
