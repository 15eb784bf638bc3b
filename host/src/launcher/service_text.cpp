#include "launcher/service_text.h"

#include "os/utf8.h"
#include "os/console_text.h"

namespace vyn {

std::string service_text_to_utf8(std::string_view bytes) {
  if (os::is_valid_utf8(bytes)) return std::string(bytes);
  if (auto decoded = os::console_code_page_to_utf8(bytes)) return std::move(*decoded);
  return os::utf8_lossy(bytes);
}

}  // namespace vyn
