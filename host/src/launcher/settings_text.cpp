// The settings text alone, apart from the file and the executable's place (which need the
// OS layer), so that the fuzz targets can build it on its own.
#include <nlohmann/json.hpp>

#include "launcher/settings.h"
#include "os/utf8.h"

namespace vyn {

std::uint16_t parse_port_setting(std::string_view text) {
  // The file must be BOM-less UTF-8; the JSON reader would skip a BOM by itself.
  if (text.starts_with("\xEF\xBB\xBF") || !os::is_valid_utf8(text)) return kDefaultPort;
  // A NUL byte is valid JSON nowhere, but the reader takes it for the end of the input and
  // would accept `{"port": 8080}` followed by NUL and garbage.
  if (text.find('\0') != std::string_view::npos) return kDefaultPort;
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return kDefaultPort;  // also what a syntax error gives (discarded)
  // Duplicate keys: the reader keeps the last occurrence.
  const auto port = doc.find("port");
  // Plain digits only: "8080.0", "8e3" and "-1" are not unsigned integers to the reader.
  if (port == doc.end() || !port->is_number_unsigned()) return kDefaultPort;
  const auto value = port->get<std::uint64_t>();
  if (value < 1 || value > 65535) return kDefaultPort;
  return static_cast<std::uint16_t>(value);
}

}  // namespace vyn
