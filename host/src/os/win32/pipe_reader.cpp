#include <windows.h>

#include <algorithm>

#include "os/pipe_reader.h"

namespace vyn::os {

namespace {

HANDLE handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

void PipeReader::wait() const {
  if (!open_) return;
  if (waker_.load() == 0) {
    HANDLE self = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      waker_.store(reinterpret_cast<std::intptr_t>(self));
    }
  }
  // A read of no bytes returns once data has arrived and leaves it in the pipe; it fails
  // once every write end has closed.
  char none = 0;
  DWORD read = 0;
  (void)ReadFile(handle(native_), &none, 0, &read, nullptr);
}

void PipeReader::wake() const {
  const auto stored = waker_.load();
  if (stored != 0) CancelSynchronousIo(handle(stored));
}

PipeReader::Chunk PipeReader::read_now(std::span<char> buffer) {
  if (!open_) return {0, true};
  DWORD available = 0;
  if (!PeekNamedPipe(handle(native_), nullptr, 0, nullptr, &available, nullptr)) return {0, true};
  if (available == 0 || buffer.empty()) return {0, false};
  // No more than is there, so the read cannot wait: this is the pipe's only reader.
  const auto want = static_cast<DWORD>(std::min<std::size_t>(available, buffer.size()));
  DWORD read = 0;
  if (!ReadFile(handle(native_), buffer.data(), want, &read, nullptr)) return {0, true};
  return {read, false};
}

void PipeReader::close() {
  if (!open_) return;
  CloseHandle(handle(native_));
  if (const auto stored = waker_.exchange(0); stored != 0) CloseHandle(handle(stored));
  open_ = false;
}

}  // namespace vyn::os
