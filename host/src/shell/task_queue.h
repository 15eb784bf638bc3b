#pragma once
// Work handed to the UI thread from any thread. Tasks run in the order they were posted.
// Once the event loop has ended the queue is closed: it refuses every new task, which is
// how a caller learns that nothing can be delivered any more.
// Every window shell wakes its own loop for it (a posted message, an idle source); what is
// queued, in which order, and what a closed queue refuses is decided here, once.
#include <functional>
#include <mutex>
#include <vector>

namespace vyn::shell {

class TaskQueue {
 public:
  using Task = std::function<void()>;

  // False once closed. Otherwise the task is queued and, if the queue was empty, the
  // waker is called so that the UI thread comes to take it.
  bool post(Task task);
  // Everything queued so far, oldest first; called on the UI thread.
  std::vector<Task> take();
  // Set by the UI loop when it can be woken; until then tasks only wait.
  void set_waker(std::function<void()> waker);
  // Refuses every later task and drops the ones not yet taken.
  void close();

 private:
  std::mutex mu_;
  std::vector<Task> tasks_;
  std::function<void()> waker_;
  bool closed_ = false;
};

}  // namespace vyn::shell
