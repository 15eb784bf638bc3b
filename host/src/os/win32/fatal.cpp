#include "os/fatal.h"

#include <windows.h>

#include <string>

#include "os/process.h"

namespace vyn::os {

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  DWORD written = 0;
  // A GUI-subsystem process usually has no stderr; then this writes nothing.
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  // The service goes first, as at every other way out.
  end_tied_tree_now();
  // __fastfail(FAST_FAIL_FATAL_APP_EXIT): mingw's headers do not declare the intrinsic,
  // so raise the same trap by hand. No handler, no unwinding.
  __asm__ volatile("int $0x29" : : "c"(7) : "memory");
  __builtin_unreachable();
}

void stop_after_message(std::string_view message, int code) {
  std::string line(message);
  line += '\n';
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  end_tied_tree_now();
  // Without DLL detach: this may run inside a callback of the runtime's loader.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace vyn::os
