#include <windows.h>

#include <vector>

#include "os/error_text.h"
#include "os/process.h"
#include "os/win32/handle.h"
#include "os/win32/job_tie.h"

namespace vyn::os {

namespace {

class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    if (InitializeProcThreadAttributeList(get(), count, 0, &size)) ready_ = true;
  }
  ~AttributeList() {
    if (ready_) DeleteProcThreadAttributeList(get());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

Error last_error() { return os_error(GetLastError()); }

// Starts the child with `error_out` (inheritable) as its standard error, or the null
// device when that is null; tied to us when `tie` is set.
Result<ChildProcess> start(const ChildCommand& command, HANDLE error_out, bool tie) {
  // The null device for the other streams. It has to be inheritable to be handed over,
  // but the handle list below makes it and `error_out` the only handles the child gets:
  // nothing else the launcher has open, inheritable or not, reaches it.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_device.valid()) return std::unexpected(last_error());

  AttributeList attributes(1);
  if (!attributes.ready()) return std::unexpected(last_error());
  HANDLE handed_over[] = {null_device.get(), error_out};
  const DWORD handed_over_size = error_out ? sizeof handed_over : sizeof handed_over[0];
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed_over,
                                 handed_over_size, nullptr, nullptr))
    return std::unexpected(last_error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = null_device.get();
  startup.StartupInfo.hStdError = error_out ? error_out : null_device.get();
  startup.lpAttributeList = attributes.get();

  std::wstring command_line = command.command_line;  // CreateProcessW may write into it
  std::wstring block;
  if (command.env) block = windows_env_block(*command.env);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(
      command.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | (tie ? CREATE_SUSPENDED : 0),
      command.env ? block.data() : nullptr, command.cwd ? command.cwd->c_str() : nullptr, &startup.StartupInfo, &info);
  if (!started) return std::unexpected(last_error());
  const Handle thread(info.hThread);  // closed on the way out
  const auto native = reinterpret_cast<std::intptr_t>(info.hProcess);
  if (!tie) return ChildProcess(info.dwProcessId, native);
  // Into the job before it runs a single instruction, so that whatever it starts is born in
  // the job too.
  auto tied = tie_to_job(info.hProcess, info.dwProcessId);
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const auto error = last_error();
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return std::unexpected(error);
  }
  return ChildProcess(info.dwProcessId, native, std::move(tied));
}

}  // namespace

Result<ChildProcess> start_hidden(const ChildCommand& command) { return start(command, nullptr, false); }

Result<ChildWithErrorPipe> start_tied_with_error_pipe(const ChildCommand& command) {
  HANDLE read_end = nullptr, write_end = nullptr;
  // Neither end inheritable at first: a child that another thread starts meanwhile with
  // inheritance on must not get one, or the pipe would never report its end. Then only
  // the write end, which reaches our child through the handle list alone.
  constexpr DWORD kBufferSize = 64 * 1024;
  if (!CreatePipe(&read_end, &write_end, nullptr, kBufferSize)) return std::unexpected(last_error());
  PipeReader reader(reinterpret_cast<std::intptr_t>(read_end));
  const Handle writer(write_end);  // ours is closed on the way out; the child has its copy
  if (!SetHandleInformation(writer.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return std::unexpected(last_error());
  auto child = start(command, writer.get(), true);
  if (!child) return std::unexpected(child.error());
  return ChildWithErrorPipe{std::move(*child), std::move(reader)};
}

}  // namespace vyn::os
