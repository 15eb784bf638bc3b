#pragma once
// A whole file as bytes, for tests that read what a child process recorded. One definition:
// the unit test program is built in batches of several files, where two copies collide.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vyn::test {

inline std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vyn::test
