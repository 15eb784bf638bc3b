#include "shell/headless/headless.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "os/termination_signals.h"
#include "shell/app_core.h"

namespace vyn::shell {
namespace headless {

// What a queued task sees: whether the loop should end after it.
struct Loop {
  std::optional<int> end_with;
};

struct Core : detail::AppCore {
  mutable std::mutex mu;
  std::condition_variable changed;
  std::deque<std::function<void(Loop&)>> tasks;  // run in order on the loop thread
  bool loop_ended = false;
  std::size_t exit_requests = 0;  // posted so far, also those the loop never ran
  std::vector<EvalRecord> records;
  std::vector<RunEvent::Kind> events;
  std::vector<PresentRecord> presents;

  void post(std::function<void(Loop&)> task) {
    std::lock_guard lock(mu);
    tasks.push_back(std::move(task));
    changed.notify_all();
  }

  RunEvent deliver(RunEvent event) override {
    {
      std::lock_guard lock(mu);
      events.push_back(event.kind());
    }
    return AppCore::deliver(event);
  }
};

namespace {

Core& core_of(const std::shared_ptr<detail::AppCore>& core) { return static_cast<Core&>(*core); }

}  // namespace
}  // namespace headless

namespace detail {

struct WebViewCore {
  std::weak_ptr<headless::Core> app;
  std::string label;
};

Result<std::shared_ptr<AppCore>> make_core(const AppManifest&) { return std::make_shared<headless::Core>(); }

}  // namespace detail

using headless::Core;
using headless::Loop;

Eval WebView::eval(std::string script) const {
  auto app = core_->app.lock();
  if (!app) return Eval::refused;
  std::lock_guard lock(app->mu);
  const auto answer = app->loop_ended ? Eval::refused : Eval::accepted;
  app->records.push_back({core_->label, std::move(script), std::this_thread::get_id(), answer, {}});
  if (answer == Eval::refused) return answer;
  const auto index = app->records.size() - 1;
  app->tasks.push_back([weak = std::weak_ptr<Core>(app), index](Loop&) {
    if (auto a = weak.lock()) {
      std::lock_guard inner(a->mu);
      a->records[index].ran_on = std::this_thread::get_id();
    }
  });
  app->changed.notify_all();
  return answer;
}

// Like the real shells: on the loop thread, and only for a window that is there.
void AppHandle::present(std::string_view label, std::string startup_token, std::function<void()> done) const {
  auto& app = static_cast<Core&>(*core_);
  std::lock_guard lock(app.mu);
  if (app.loop_ended) return;
  app.tasks.push_back([&app, label = std::string(label), token = std::move(startup_token),
                       done = std::move(done)](Loop&) {
    if (!app.windows.find(label)) return;
    {
      std::lock_guard inner(app.mu);
      app.presents.push_back({label, token, std::this_thread::get_id()});
    }
    done();
  });
  app.changed.notify_all();
}

void enable_dpi_awareness() {}

void show_message(std::string_view title, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
               text.data());
}

void App::run(RunHandler handler) && { std::exit(headless::run_loop(std::move(*this), std::move(handler))); }

namespace headless {

namespace {

void post_exit_request(Core& core, std::optional<int> code) {
  {
    std::lock_guard lock(core.mu);
    ++core.exit_requests;
  }
  core.post([&core, code](Loop& loop) {
    auto event = core.deliver(RunEvent(RunEvent::Kind::exit_requested, code));
    if (!event.exit_prevented()) loop.end_with = code.value_or(0);
  });
}

}  // namespace

int run_loop(App app, RunHandler handler) {
  auto shared = std::static_pointer_cast<Core>(app.core());
  auto& core = *shared;
  core.handler = std::move(handler);
  Loop loop{std::nullopt};
  for (const auto& def : core.manifest.windows) {
    if (!def.create_at_start) continue;
    auto view = std::make_shared<detail::WebViewCore>(shared, std::string(def.label));
    core.windows.add(Window{std::string(def.label), WebView(std::move(view))});
  }
  // The termination signals ask to exit as a closed window does, from before the setup hook
  // starts the service until the loop has ended; one that comes after the first is queued
  // behind it and dropped with the loop.
  const os::TerminationWatch signals([&core] { post_exit_request(core, std::nullopt); });
  core.run_setup();
  core.deliver(RunEvent(RunEvent::Kind::ready));
  while (!loop.end_with) {
    std::function<void(Loop&)> task;
    {
      std::unique_lock lock(core.mu);
      core.changed.wait(lock, [&] { return !core.tasks.empty(); });
      task = std::move(core.tasks.front());
      core.tasks.pop_front();
    }
    task(loop);
    std::lock_guard lock(core.mu);
    core.changed.notify_all();
  }
  {
    std::lock_guard lock(core.mu);
    core.loop_ended = true;
    core.tasks.clear();
    core.changed.notify_all();
  }
  core.deliver(RunEvent(RunEvent::Kind::loop_exit));
  return *loop.end_with;
}

void Control::close_last_window() const { post_exit_request(core_of(core_), std::nullopt); }
void Control::request_exit(int code) const { post_exit_request(core_of(core_), code); }

void Control::raise_other() const {
  core_of(core_).post([core = &core_of(core_)](Loop&) { core->deliver(RunEvent(RunEvent::Kind::other)); });
}

std::vector<EvalRecord> Control::evaluated() const {
  std::lock_guard lock(core_of(core_).mu);
  return core_of(core_).records;
}

std::vector<RunEvent::Kind> Control::events() const {
  std::lock_guard lock(core_of(core_).mu);
  return core_of(core_).events;
}

bool Control::wait_for_runs(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(core_of(core_).mu);
  return core_of(core_).changed.wait_for(lock, timeout, [&] {
    std::size_t ran = 0;
    for (const auto& r : core_of(core_).records) ran += r.ran_on.has_value();
    return ran >= count;
  });
}

std::vector<PresentRecord> Control::presented() const {
  std::lock_guard lock(core_of(core_).mu);
  return core_of(core_).presents;
}

bool Control::loop_ended() const {
  std::lock_guard lock(core_of(core_).mu);
  return core_of(core_).loop_ended;
}

std::size_t Control::exit_requests_posted() const {
  std::lock_guard lock(core_of(core_).mu);
  return core_of(core_).exit_requests;
}

}  // namespace headless
}  // namespace vyn::shell
