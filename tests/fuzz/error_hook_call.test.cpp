// libFuzzer target: any bytes as the error text. The call must be the fixed call around one
// JavaScript string literal, and that literal must stand for the text as a web engine reads
// those bytes: the same string for valid UTF-8, U+FFFD for each invalid part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "js_literal.h"
#include "ready/hook_calls.h"

namespace {

constexpr std::string_view kPrefix = "window.__vynError && window.__vynError(";
constexpr std::string_view kSuffix = ")";

[[noreturn]] void mismatch(const char* what, std::string_view call) {
  std::fprintf(stderr, "mismatch: %s\ncall: %.*s\n", what, static_cast<int>(call.size()), call.data());
  std::abort();  // libFuzzer saves the input as a crash
}

// The reader itself is checked first, on literals whose meaning is known, so that a reader
// that accepts everything cannot make the target pass.
void check_reader() {
  using vyn::fuzz::decode_js_string_literal;
  using namespace std::literals;
  struct Case {
    std::string_view source;
    std::optional<std::u16string_view> decoded;  // none: must be refused
  };
  const Case cases[] = {
      {R"("")", u""sv},
      {R"("a\"b\\c\/d\'e")", u"a\"b\\c/d'e"sv},
      {R"("\b\f\n\r\t\v\0")", u"\b\f\n\r\t\v\0"sv},
      {R"("\x41\u0042\u{43}\u{1F600}")", u"ABC\U0001F600"sv},
      {R"("\uD800")", u"\xD800"sv},
      {"\"\xE2\x80\xA8\"", u"\u2028"sv},
      {"\"a\\\nb\"", u"ab"sv},
      {R"("a"b")", std::nullopt},
      {R"("a\")", std::nullopt},
      {R"("\01")", std::nullopt},
      {R"("\8")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {"\"\n\"", std::nullopt},
      {"\"\xFF\"", std::nullopt},
      {R"('a')", std::nullopt},
      {R"("a" )", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = decode_js_string_literal(c.source);
    const bool ok = c.decoded ? got && *got == *c.decoded : !got;
    if (!ok) mismatch("the literal reader is wrong about this literal", c.source);
  }
  struct Lossy {
    std::string_view bytes;
    std::u16string_view decoded;
  };
  const Lossy lossy[] = {
      {"a\xE2\x82\xAC" "b", u"a\u20ACb"sv},
      {"\xE2\x82", u"\uFFFD"sv},                  // cut short: one replacement
      {"\xF0\x80\x80", u"\uFFFD\uFFFD\uFFFD"sv},  // overlong: each byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"sv},  // a surrogate: each byte
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
      {"\xC0\xAFx", u"\uFFFD\uFFFDx"sv},
      {"\xE2\x28", u"\uFFFD("sv},
  };
  for (const auto& c : lossy)
    if (vyn::fuzz::decode_utf8_lossy(c.bytes) != c.decoded) mismatch("the UTF-8 reader is wrong about these bytes", c.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check_reader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const std::string call = vyn::error_hook_call(message);
  const std::string_view view(call);
  if (!view.starts_with(kPrefix) || !view.ends_with(kSuffix)) mismatch("not the error hook call", view);
  const auto literal = view.substr(kPrefix.size(), view.size() - kPrefix.size() - kSuffix.size());
  const auto decoded = vyn::fuzz::decode_js_string_literal(literal);
  if (!decoded) mismatch("not one JavaScript string literal in UTF-8", view);
  if (*decoded != vyn::fuzz::decode_utf8_lossy(message)) mismatch("the literal stands for another text", view);
  return 0;
}
