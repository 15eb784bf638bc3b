// The service's standard error as the launcher shows it after an early exit: a snapshot
// holds everything written before it was taken, while the pipe is still open (another
// process of the service's tree may hold it for long) and after it has ended.
#include "launcher/stderr_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vyn {
namespace {

using namespace std::chrono_literals;

// A pipe whose write end the test holds, as the service would.
class Pipe {
 public:
  Pipe() {
#ifdef _WIN32
    HANDLE read_end = nullptr;
    CreatePipe(&read_end, &write_end_, nullptr, 64 * 1024);
    read_end_ = reinterpret_cast<std::intptr_t>(read_end);
#else
    int ends[2] = {-1, -1};
    // The read end as the launcher makes it for the service (start_hidden_with_error_pipe).
    if (::pipe(ends) == 0 && ::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0) {
      read_end_ = ends[0];
      write_end_ = ends[1];
    }
#endif
  }
  ~Pipe() { close_writer(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  os::PipeReader reader() { return os::PipeReader(read_end_); }

  bool write(std::string_view bytes) {
#ifdef _WIN32
    DWORD written = 0;
    return WriteFile(write_end_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
#else
    return ::write(write_end_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
#endif
  }

  void close_writer() {
#ifdef _WIN32
    if (write_end_) CloseHandle(write_end_);
    write_end_ = nullptr;
#else
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
#endif
  }

 private:
  std::intptr_t read_end_ = 0;
#ifdef _WIN32
  HANDLE write_end_ = nullptr;
#else
  int write_end_ = -1;
#endif
};

// A snapshot taken on a thread of its own, so that one that blocks fails the test instead
// of hanging it.
std::optional<StderrTail::Snapshot> snapshot_within(const std::shared_ptr<StderrReader>& reader,
                                                    std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<StderrTail::Snapshot>>();
  auto result = done->get_future();
  std::thread([reader, done] { done->set_value(reader->snapshot()); }).detach();
  if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

TEST(StderrReader, ASnapshotHoldsAllThatWasWrittenBeforeIt) {
  Pipe pipe;
  const auto reader = StderrReader::start(pipe.reader());
  std::string written;
  // Each line is taken at once after it is written, many times over: a snapshot that only
  // showed what the reading thread had got round to would miss one of them.
  for (int i = 0; i < 120; ++i) {
    const std::string line = "npm error: line " + std::to_string(i) + " of what the service said\n";
    ASSERT_TRUE(pipe.write(line));
    written += line;
    const auto now = snapshot_within(reader, 10s);
    ASSERT_TRUE(now.has_value()) << "the snapshot did not return while the pipe was open";
    ASSERT_EQ(now->bytes, written.size() > StderrTail::kCapacity ? written.substr(written.size() - StderrTail::kCapacity)
                                                                  : written)
        << "after line " << i;
    ASSERT_EQ(now->cut, written.size() > StderrTail::kCapacity);
  }

  pipe.close_writer();
  const auto last = snapshot_within(reader, 10s);
  ASSERT_TRUE(last.has_value()) << "the snapshot did not return after the pipe ended";
  EXPECT_EQ(last->bytes, written.substr(written.size() - StderrTail::kCapacity));
  EXPECT_TRUE(last->cut);
}

}  // namespace
}  // namespace vyn
