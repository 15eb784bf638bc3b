// Only a regular file of at most 1 MiB is read as the settings file. Anything else gives the
// default port at once: nothing may block the start (a FIFO without a writer), grow without
// end (a device) or be read whole when it is large.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "launcher/settings.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;

// The port read from `dir`, or nothing when the read has not come back within the limit (it
// is then left running: the test has failed).
std::optional<std::uint16_t> read_within(const fs::path& dir, std::chrono::seconds limit) {
  auto read = std::make_shared<std::packaged_task<std::uint16_t()>>([dir] { return read_port_setting(dir); });
  auto answer = read->get_future();
  std::thread([read] { (*read)(); }).detach();
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

// A valid settings text padded with spaces to `size` bytes.
std::string padded(std::size_t size) {
  std::string text = R"({"port": 8080})";
  text.resize(size, ' ');
  return text;
}

TEST(SettingsFileKind, SizeLimitIsOneMebibyte) {
  struct Case {
    const char* what;
    std::size_t size;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"exactly 1 MiB", kMiB, 8080},
      {"one byte over", kMiB + 1, kDefaultPort},
      {"2 MiB", 2 * kMiB, kDefaultPort},
  };
  for (const auto& c : cases) {
    test::TempDir dir("vyn settings size");
    dir.write(std::string(kSettingsFileName), padded(c.size));
    EXPECT_EQ(read_within(dir.path(), 30s), c.port) << c.what;
  }
}

TEST(SettingsFileKind, FolderOfThatNameGivesTheDefault) {
  test::TempDir dir("vyn settings folder");
  fs::create_directories(dir.path() / kSettingsFileName);
  EXPECT_EQ(read_within(dir.path(), 30s), kDefaultPort);
}

}  // namespace
}  // namespace vyn
