// The GTK shell with two exit requests handled in one turn of its event loop. The setup hook
// holds the UI thread while it sends the process two termination signals, one after the
// other, each time until the signal watch has queued its exit request; the loop's next turn
// then runs both requests. The run handler counts the exit requests it is given and writes
// the count to standard error when the loop has ended: one, however many came in.
//
// Which idle sources were queued is seen by standing in front of GLib's g_idle_add_full
// (this program's definition wins over the shared library's): the shell queues its exit
// requests from the watch's thread at G_PRIORITY_HIGH, nothing else of this program does.
#include <dlfcn.h>
#include <glib.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app_manifest.h"
#include "launcher/vyn_process.h"
#include "lifecycle.h"
#include "shell/shell.h"

namespace {

std::mutex queued_mutex;
std::condition_variable queued_changed;
int queued_from_other_threads = 0;
std::thread::id ui_thread;

// Sends one termination signal and waits until the watch has queued one more request.
bool signal_and_wait_for_request(int queued_before) {
  ::raise(SIGTERM);
  std::unique_lock lock(queued_mutex);
  return queued_changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return queued_from_other_threads > queued_before; });
}

}  // namespace

extern "C" guint g_idle_add_full(gint priority, GSourceFunc function, gpointer data, GDestroyNotify notify) {
  using Real = guint (*)(gint, GSourceFunc, gpointer, GDestroyNotify);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "g_idle_add_full"));
  const guint id = real(priority, function, data, notify);
  if (priority == G_PRIORITY_HIGH && std::this_thread::get_id() != ui_thread) {
    std::lock_guard lock(queued_mutex);
    ++queued_from_other_threads;
    queued_changed.notify_all();
  }
  return id;
}

int main() {
  ui_thread = std::this_thread::get_id();
  auto app = vyn::shell::Builder()
                 .manage<vyn::VynProcess>()
                 .setup([](vyn::shell::App&) -> vyn::Result<void> {
                   // Each signal waits for its own request: two signals close together
                   // would reach the watch as one.
                   const bool both = signal_and_wait_for_request(0) && signal_and_wait_for_request(1);
                   std::fprintf(stderr, "%s\n", both ? "both exit requests queued" : "the signal watch queued no request");
                   return {};
                 })
                 .build(vyn::app_manifest());
  if (!app) {
    std::fprintf(stderr, "cannot build the application: %s\n", app.error().message.c_str());
    return 1;
  }
  int exit_requests = 0;
  std::move(*app).run([&exit_requests](const vyn::shell::AppHandle& handle, vyn::shell::RunEvent& event) {
    if (event.kind() == vyn::shell::RunEvent::Kind::exit_requested) ++exit_requests;
    if (event.kind() == vyn::shell::RunEvent::Kind::loop_exit)
      std::fprintf(stderr, "exit requests handled: %d\n", exit_requests);
    vyn::on_run_event(handle, event);
  });
}
