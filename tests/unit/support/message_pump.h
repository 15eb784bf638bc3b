#pragma once
// Waits for a future while the calling thread's window messages are dispatched: on Windows
// a window made on this thread answers messages only while its thread pumps them. Elsewhere
// a plain bounded wait.
#include <chrono>
#include <future>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vyn::test {

template <class T>
bool wait_pumping(std::future<T>& future, std::chrono::milliseconds limit) {
#ifdef _WIN32
  const auto end = std::chrono::steady_clock::now() + limit;
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
#else
  return future.wait_for(limit) == std::future_status::ready;
#endif
}

}  // namespace vyn::test
