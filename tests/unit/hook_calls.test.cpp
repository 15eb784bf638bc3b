/*
 * Checks the JavaScript text passed to a page: fixed calls compared whole, and a JSON string
 * literal wherever free text goes in. Error calls are built from json_string_literal, so the
 * escape table tests both functions with the same inputs.
 */
#include "ready/hook_calls.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(HookCalls, FixedTextsByteForByte) {
  EXPECT_EQ(timeout_hook_call(), "window.__vynTimeout && window.__vynTimeout()");
  // 19 characters name the hook, 4 are " && " and 21 call it: 44, with no terminator counted.
  EXPECT_EQ(timeout_hook_call().size(), 44u);
  EXPECT_EQ(navigation_call(18966), "window.location.replace('http://127.0.0.1:18966/')");
  EXPECT_EQ(navigation_call(1), "window.location.replace('http://127.0.0.1:1/')");
  EXPECT_EQ(navigation_call(65535), "window.location.replace('http://127.0.0.1:65535/')");
  EXPECT_EQ(navigation_call(80), "window.location.replace('http://127.0.0.1:80/')");
  EXPECT_EQ(port_taken_hook_call(18966), "window.__vynPortTaken && window.__vynPortTaken(18966)");
  EXPECT_EQ(port_taken_hook_call(1), "window.__vynPortTaken && window.__vynPortTaken(1)");
  EXPECT_EQ(port_taken_hook_call(65535), "window.__vynPortTaken && window.__vynPortTaken(65535)");
  EXPECT_EQ(error_hook_call(""), "window.__vynError && window.__vynError(\"\")");
  // The fixed prefix ends at the opening parenthesis: 17 + 4 + 18 = 39 characters.
  EXPECT_EQ(error_hook_call("x").substr(0, 39), "window.__vynError && window.__vynError(");
}

TEST(HookCalls, EscapeTable) {
  struct Case {
    std::string in, literal;
  };
  // The NUL row gives its length, because a plain C string would end before it. Of the invalid
  // rows, F0 9F 98 is the start of a valid sequence and becomes one U+FFFD, while ED cannot be
  // followed by A0, so ED A0 80 becomes three.
  const Case cases[] = {
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"end\r\n", "\"end\\r\\n\""},
      {std::string("\x00", 1), "\"\\u0000\""},
      {"\x01", "\"\\u0001\""},
      {"\x0b", "\"\\u000b\""},
      {"\x1b[0m", "\"\\u001b[0m\""},
      {"\x1f", "\"\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"it's a/b </script>", "\"it's a/b </script>\""},
      {"拒绝访问。", "\"拒绝访问。\""},
      {"\u2028\u2029", "\"\u2028\u2029\""},
      {"\U0001F600", "\"\U0001F600\""},
      {" ~", "\" ~\""},
      // Invalid UTF-8: each maximal invalid part becomes one U+FFFD, as a web engine reads it.
      {"a\xC3(", "\"a\uFFFD(\""},
      {"\xF0\x9F\x98", "\"\uFFFD\""},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", "\"\uFFFD\U0001F600\""},
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"\xFF\\", "\"\uFFFD\\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_string_literal(c.in), c.literal) << "input bytes: " << testing::PrintToString(c.in);
    EXPECT_EQ(error_hook_call(c.in), "window.__vynError && window.__vynError(" + c.literal + ")");
  }
}

TEST(HookCalls, EverySingleByte) {
  // The counter is an int: an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    const auto lit = json_string_literal(in);
    // More than 3 characters means two quotes and at least a two-character escape, such as \n; the
    // exact escapes are in the table above.
    if (b < 0x20 || b == '"' || b == '\\') {
      EXPECT_TRUE(lit.size() > 3 && lit[1] == '\\') << "byte " << b << ": " << lit;
    } else if (b < 0x80) {
      EXPECT_EQ(lit, "\"" + in + "\"") << "byte " << b;
    } else {
      EXPECT_EQ(lit, "\"\uFFFD\"") << "byte " << b;  // alone, never valid UTF-8
    }
  }
}

}  // namespace
}  // namespace vyn
