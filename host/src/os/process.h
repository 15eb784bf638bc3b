#pragma once
// Child processes: started hidden, with their streams on the null device, and owned until
// we let them go.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "error.h"
#include "os/env_list.h"

namespace vyn::os {

// The platform's own string types: UTF-16 on Windows, bytes elsewhere.
using NativeChar = std::filesystem::path::value_type;
using NativeString = std::filesystem::path::string_type;

// A started child that is still ours. While it is held its id cannot be given to another
// process: Windows keeps an open process handle, POSIX leaves the child un-reaped. So the
// id can be signalled or handed to a tool at any time without hitting a stranger.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(std::uint32_t id, std::intptr_t native) : id_(id), native_(native), held_(true) {}
  ChildProcess(ChildProcess&& other) noexcept
      : id_(other.id_), native_(other.native_), held_(std::exchange(other.held_, false)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      release();
      id_ = other.id_;
      native_ = other.native_;
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  ~ChildProcess() { release(); }

  std::uint32_t id() const { return id_; }
  bool held() const { return held_; }

  // Waits until the child has ended (without limit when `limit` is empty) and returns its
  // exit status, or nothing while it still runs. On POSIX the child is reaped by this, so
  // it is no longer held afterwards; on Windows the handle stays open.
  std::optional<int> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);

 private:
  // Windows closes the handle. POSIX reaps the child if it has already ended; one still
  // running is left alone.
  void release();

  std::uint32_t id_ = 0;
  std::intptr_t native_ = 0;  // Windows: the process HANDLE
  bool held_ = false;
};

// How to start a child. Windows hands a program a single command line that the program
// parses itself; POSIX hands it an argument vector. Each platform reads its own field.
struct ChildCommand {
  std::filesystem::path program;        // the file that is started, absolute
  NativeString command_line;            // Windows
  std::vector<NativeString> argv;       // POSIX, argv[0] first
  std::optional<std::filesystem::path> cwd;         // none: the launcher's current folder
  std::optional<EnvList<NativeChar>> env;           // none: the launcher's environment
};

// Starts the child without a console window (Windows: CREATE_NO_WINDOW, and
// CREATE_UNICODE_ENVIRONMENT as every start carries; POSIX: its own process group), with
// stdin, stdout and stderr on the null device and no other handle or descriptor of ours.
Result<ChildProcess> start_hidden(const ChildCommand& command);

}  // namespace vyn::os
