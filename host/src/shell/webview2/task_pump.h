#pragma once
// Runs the shell's task queue on the UI thread. Other threads cannot touch windows or the
// web view, so they queue work; a hidden message-only window is woken with a posted
// message and runs the work from the UI thread's message loop. A window rather than a
// thread message, because modal loops (a window being dragged, a message box) dispatch
// window messages but drop thread messages.
#include <windows.h>

#include <memory>

#include "error.h"
#include "shell/task_queue.h"

namespace vyn::shell::webview2 {

class TaskPump {
 public:
  // On the UI thread. Tasks already queued run as soon as the loop dispatches messages.
  static Result<std::unique_ptr<TaskPump>> create(shell::TaskQueue& queue);
  ~TaskPump();
  TaskPump(const TaskPump&) = delete;
  TaskPump& operator=(const TaskPump&) = delete;

 private:
  explicit TaskPump(shell::TaskQueue& queue) : queue_(queue) {}
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  shell::TaskQueue& queue_;
  HWND hwnd_ = nullptr;
};

}  // namespace vyn::shell::webview2
