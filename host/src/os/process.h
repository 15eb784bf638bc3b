#pragma once
// Child processes: started hidden, with their streams on the null device, and owned until
// we let them go.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "error.h"
#include "os/env_list.h"
#include "os/pipe_reader.h"

namespace vyn::os {

// The platform's own string types: UTF-16 on Windows, bytes elsewhere.
using NativeChar = std::filesystem::path::value_type;
using NativeString = std::filesystem::path::string_type;

// How a child ended: an exit status (Windows: any 32-bit value), or on POSIX the signal
// that ended it.
struct ChildExit {
  enum class Kind { code, signal };
  Kind kind = Kind::code;
  std::uint32_t value = 0;
};

// What ties a started child's whole tree to this process's life, so that nothing of it
// outlives us however we end: Windows, a kill-on-close job object that the child runs in;
// POSIX, the guardian process between us and the child (os/posix/guardian_link.h). Each
// platform defines it.
struct ChildTie;
struct ChildTieDeleter {
  void operator()(ChildTie* tie) const;
};
using ChildTiePtr = std::unique_ptr<ChildTie, ChildTieDeleter>;

// A started child that is still ours. While it is held its id cannot be given to another
// process: Windows keeps an open process handle, POSIX leaves the child un-reaped (or, for
// a tied child, the guardian is held and keeps the child un-reaped). So the id can be
// signalled or handed to a tool at any time without hitting a stranger.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(std::uint32_t id, std::intptr_t native, ChildTiePtr tie = {})
      : id_(id), native_(native), held_(true), tie_(std::move(tie)) {}
  ChildProcess(ChildProcess&& other) noexcept
      : id_(other.id_), native_(other.native_), held_(std::exchange(other.held_, false)),
        tie_(std::move(other.tie_)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      release();
      id_ = other.id_;
      native_ = other.native_;
      held_ = std::exchange(other.held_, false);
      tie_ = std::move(other.tie_);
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

  // How the child ended, or nothing while it runs (or once it is no longer held). Never
  // waits and keeps the hold: POSIX looks at the ended child without reaping it.
  std::optional<ChildExit> peek_exit() const;

  // Whether the child's tree is tied to our life (see ChildTie); the tie can be refused
  // (Windows: we run in a job that allows no job inside it).
  bool tied() const { return tie_ != nullptr; }

  // POSIX, a tied child: ends its tree through the guardian, waits for that and lets the
  // guardian go, so the child is no longer held. Elsewhere nothing.
  void end_tied_tree();

 private:
  // Windows closes the handle (and the job: what still runs in it ends). POSIX reaps the
  // child if it has already ended, one still running is left alone; a tied one ends with
  // its tree.
  void release();

  std::uint32_t id_ = 0;
  std::intptr_t native_ = 0;  // Windows: the process HANDLE
  bool held_ = false;
  ChildTiePtr tie_;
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

struct ChildWithErrorPipe {
  ChildProcess child;
  PipeReader error_pipe;
};

// The same, but the child's standard error is the write end of a new pipe, and the read
// end is returned. The launcher keeps no write end, so the pipe ends when the child and
// everything that inherited its standard error have closed it. And the child is tied to
// this process (see ChildTie): Windows starts it suspended, puts it in a job of its own and
// only then lets it run, or runs it untied when the job is refused; POSIX starts the
// guardian found beside the running executable, which starts the child.
Result<ChildWithErrorPipe> start_tied_with_error_pipe(const ChildCommand& command);

// Ends the tree of the child last tied by start_tied_with_error_pipe, if it is still tied:
// what a fatal stop does first. Takes no lock a running thread may hold, and returns once
// the tree is gone or after a bounded wait.
void end_tied_tree_now();

}  // namespace vyn::os
