#include <windows.h>

#include <vector>

#include "os/error_text.h"
#include "os/process.h"
#include "os/win32/handle.h"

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

}  // namespace

Result<ChildProcess> start_hidden(const ChildCommand& command) {
  // The null device for all three streams. It has to be inheritable to be handed over,
  // but the handle list below makes it the only handle the child gets: nothing else the
  // launcher has open, inheritable or not, reaches it.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_device.valid()) return std::unexpected(last_error());

  AttributeList attributes(1);
  if (!attributes.ready()) return std::unexpected(last_error());
  HANDLE handed_over[] = {null_device.get()};
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed_over,
                                 sizeof handed_over, nullptr, nullptr))
    return std::unexpected(last_error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = null_device.get();
  startup.StartupInfo.hStdError = null_device.get();
  startup.lpAttributeList = attributes.get();

  std::wstring command_line = command.command_line;  // CreateProcessW may write into it
  std::wstring block;
  if (command.env) block = windows_env_block(*command.env);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(
      command.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
      command.env ? block.data() : nullptr, command.cwd ? command.cwd->c_str() : nullptr, &startup.StartupInfo, &info);
  if (!started) return std::unexpected(last_error());
  const Handle thread(info.hThread);  // never used: closed on the way out
  return ChildProcess(info.dwProcessId, reinterpret_cast<std::intptr_t>(info.hProcess));
}

}  // namespace vyn::os
