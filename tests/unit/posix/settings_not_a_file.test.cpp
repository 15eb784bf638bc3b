// The settings file as something other than a file: each gives the default port, at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "launcher/settings.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SettingsNotAFile, GiveTheDefaultWithoutBlocking) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"a listening socket",
       [](const fs::path& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.native().size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, p.c_str(), p.native().size());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ASSERT_EQ(::listen(s, 1), 0);  // left open until the program ends: a live socket
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Short: a socket's path must fit in 108 bytes.
    test::TempDir dir("vyn-sp");
    const auto file = dir.path() / kSettingsFileName;
    c.make(file);
    auto read = std::async(std::launch::async, [&] { return read_port_setting(dir.path()); });
    if (read.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "the read did not come back";
      // Unblock a reader stuck on the FIFO so the test can end.
      const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(read.get(), kDefaultPort);
  }
}

TEST(SettingsNotAFile, HugeSparseFileIsNotRead) {
  // 64 GiB that take no room on disk; reading them whole would not fit in memory. (Wine
  // refuses to make a file this large, so this one runs here only.)
  test::TempDir dir("vyn-sparse");
  const auto file = dir.write(std::string(kSettingsFileName), R"({"port": 8080})");
  std::error_code ec;
  fs::resize_file(file, std::uintmax_t{64} << 30, ec);
  ASSERT_FALSE(ec) << ec.message();
  auto read = std::async(std::launch::async, [&] { return read_port_setting(dir.path()); });
  ASSERT_EQ(read.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(read.get(), kDefaultPort);
}

}  // namespace
}  // namespace vyn
