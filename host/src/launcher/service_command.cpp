#include "launcher/service_command.h"

namespace vyn {

std::vector<std::string> service_arguments(std::uint16_t port) {
  return {"--yes", "@talvane-ai/vyn", "web", "--port", std::to_string(port)};
}

}  // namespace vyn
