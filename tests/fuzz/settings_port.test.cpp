// libFuzzer target: any bytes as the settings file's text. Whatever they hold, the answer is
// a usable port, the same for the same text, unchanged by whitespace after the document,
// and a port other than the default only when its digits are in the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/settings.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::uint16_t port) {
  std::fprintf(stderr, "mismatch: %s (port %u)\n", what, static_cast<unsigned>(port));
  std::abort();  // libFuzzer saves the input as a crash
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto port = vyn::parse_port_setting(text);
  if (port == 0) mismatch("port 0", port);
  if (vyn::parse_port_setting(text) != port) mismatch("another answer for the same text", port);
  if (vyn::parse_port_setting(std::string(text) + " \r\n\t") != port) mismatch("trailing whitespace changed the answer", port);
  if (port != vyn::kDefaultPort && text.find(std::to_string(port)) == std::string_view::npos)
    mismatch("a port that the text does not spell", port);
  return 0;
}
