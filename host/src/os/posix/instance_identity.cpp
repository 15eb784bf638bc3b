/*
 * Resolves a folder to its absolute, symlink-free path and gives the process's effective user id
 * as decimal text.
 */
#include "os/instance_identity.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/error_text.h"

namespace vyn::os {

Result<std::string> canonical_folder(const std::filesystem::path& folder) {
  // realpath allocates this buffer with malloc, so free must release it.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  return std::string(real.get());
}

Result<std::string> current_user() { return std::to_string(::geteuid()); }

}  // namespace vyn::os
