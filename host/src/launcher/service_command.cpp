#include "launcher/service_command.h"

namespace vyn {

std::vector<std::string> service_arguments(std::uint16_t port, std::string_view npm_prefix) {
  return {"--yes", "--prefix=" + std::string(npm_prefix), "@talvane-ai/vyn", "web", "--port", std::to_string(port)};
}

}  // namespace vyn
