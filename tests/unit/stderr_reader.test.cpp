// The service's standard error as the launcher shows it after an early exit: a snapshot
// holds everything written before it was taken, while the pipe is still open (another
// process of the service's tree may hold it for long) and after it has ended.
#include "launcher/stderr_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
// of hanging it (the limit is for a hang, far beyond the product's own wait); with how long
// the snapshot took.
struct Timed {
  StderrTail::Snapshot snapshot;
  std::chrono::steady_clock::duration took;
};
std::optional<Timed> snapshot_within(const std::shared_ptr<StderrReader>& reader, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<Timed>>();
  auto result = done->get_future();
  std::thread([reader, done] {
    const auto start = std::chrono::steady_clock::now();
    auto snapshot = reader->snapshot();
    done->set_value({std::move(snapshot), std::chrono::steady_clock::now() - start});
  }).detach();
  if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

// What a snapshot after `written` holds: its last bytes, up to the tail's capacity.
std::string tail_of(const std::string& written) {
  return written.size() > StderrTail::kCapacity ? written.substr(written.size() - StderrTail::kCapacity) : written;
}

// Whether `snapshot` is what a snapshot holds after some first part of `written`: less than
// all, but nothing else.
bool is_an_earlier_tail(const StderrTail::Snapshot& snapshot, const std::string& written) {
  for (std::size_t n = written.size() + 1; n-- > 0;)
    if (snapshot.bytes == tail_of(written.substr(0, n)) && snapshot.cut == (n > StderrTail::kCapacity)) return true;
  return false;
}

TEST(StderrReader, ASnapshotHoldsAllThatWasWrittenBeforeIt) {
  Pipe pipe;
  const auto reader = StderrReader::start(pipe.reader());
  std::string written;
  // Each snapshot must hold all that was written before it, unless the product's own wait
  // ran out: then it holds less, never anything else. A machine busy enough can make any
  // one of them wait that long; how many did, and the slowest, are reported.
  int short_at_the_limit = 0;
  std::chrono::steady_clock::duration slowest{};
  const auto take = [&](const char* when) {
    const auto now = snapshot_within(reader, 60s);
    ASSERT_TRUE(now.has_value()) << "the snapshot did not return " << when;
    slowest = std::max(slowest, now->took);
    if (now->snapshot.bytes == tail_of(written) && now->snapshot.cut == (written.size() > StderrTail::kCapacity))
      return;
    ASSERT_GE(now->took, StderrReader::kCatchUpLimit) << "a snapshot " << when << " returned early without all";
    ASSERT_TRUE(is_an_earlier_tail(now->snapshot, written)) << "a snapshot " << when << " holds something else";
    ++short_at_the_limit;
  };
  // Each line is taken at once after it is written, many times over: a snapshot that only
  // showed what the reading thread had got round to would miss one of them.
  constexpr int kLines = 120;
  for (int i = 0; i < kLines; ++i) {
    const std::string line = "npm error: line " + std::to_string(i) + " of what the service said\n";
    ASSERT_TRUE(pipe.write(line));
    written += line;
    take(("after line " + std::to_string(i)).c_str());
    if (HasFatalFailure()) return;
  }
  ASSERT_GT(written.size(), StderrTail::kCapacity);  // the tail was cut, and the cut is checked

  pipe.close_writer();
  take("after the pipe ended");
  if (HasFatalFailure()) return;
  // A reader that never catches up would answer every one at the limit.
  EXPECT_LT(short_at_the_limit, kLines + 1);
  std::printf("# %d of %d snapshots returned at the %lld ms limit with less than all; the slowest took %lld ms\n",
              short_at_the_limit, kLines + 1, static_cast<long long>(StderrReader::kCatchUpLimit.count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
  std::fflush(stdout);
}

}  // namespace
}  // namespace vyn
