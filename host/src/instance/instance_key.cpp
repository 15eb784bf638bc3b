#include "instance/instance_key.h"

#include <cstdio>

namespace vyn {

std::uint64_t fnv1a_64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string instance_key(std::string_view canonical_folder, std::string_view user) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_64(canonical_folder)));
  return "vyn-web-" + std::string(user) + "-" + hex;
}

}  // namespace vyn
