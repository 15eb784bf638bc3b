// The tests' node of a private Node.js (node/bin/node, put there by
// tests/fixtures/service/install-private-node): Node.js scripts (the stand-in npm, the
// stand-in service) run on the machine's own node, linked beside this file as real-node; a
// native program that a test installs as the service's bin runs as itself. Either way by
// exec, with the environment untouched, so that the launcher's child is the program itself
// and sees exactly what the launcher gave it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char magic[4] = {};
  std::ifstream(argv[1], std::ios::binary).read(magic, sizeof magic);
  if (std::memcmp(magic, "\x7f" "ELF", 4) == 0) {
    ::execv(argv[1], argv + 1);
  } else {
    std::error_code ec;
    const auto real = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "real-node";
    argv[0] = const_cast<char*>(real.c_str());
    ::execv(real.c_str(), argv);
  }
  std::perror("stand-in node: exec");
  return 127;
}
