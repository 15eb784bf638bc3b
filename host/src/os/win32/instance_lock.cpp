// The claim is a named mutex in the session's own namespace ("Local\"), named for the
// user and the folder: the kernel closes it with its process, whatever ends that process.
// The first start also keeps a message-only window of the same name; a later start finds it,
// lets the first start take the foreground (only a process that may set the foreground can
// pass that right on, and the new start is the one the user just launched), and asks it,
// with a bounded wait, to come forward.
#include "os/instance_lock.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/error_text.h"
#include "os/win32/handle.h"
#include "os/win32/wide.h"

namespace vyn::os {

struct FirstInstance::Channel {
  Handle mutex;
  std::wstring key;
  ForwardRequest on_request;
  HWND window = nullptr;

  ~Channel() {
    if (window) DestroyWindow(window);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr wchar_t kWindowClass[] = L"vyn-web.instance";
// A private message of our class's windows; both ends are this same program.
constexpr UINT kForward = WM_APP + 0x56;
constexpr LRESULT kAnswered = 0x76796e;
// Nothing to bring forward: the first start is ending (its window closed).
constexpr LRESULT kDeclined = 0x76796f;
// How long a request waits for a window of another thread than the channel's (the tests'
// headless shell) to answer; the launcher's own window answers before the request returns.
constexpr std::chrono::milliseconds kOtherThreadWithin{2000};

// What became of one request: answered, or its answer dropped uncalled (declined).
struct Reply {
  std::mutex mu;
  std::condition_variable settled;
  bool done = false;
  bool answered = false;

  void settle(bool yes) {
    std::lock_guard lock(mu);
    if (done) return;
    done = true;
    answered = yes;
    settled.notify_all();
  }
};

// Declines the request when the last copy of its answer goes without having been called.
struct Answer {
  std::shared_ptr<Reply> reply;
  ~Answer() { reply->settle(false); }
};

bool take_request(FirstInstance::Channel& channel) {
  auto reply = std::make_shared<Reply>();
  {
    auto answer = std::make_shared<Answer>(reply);
    channel.on_request(std::string(), [answer] { answer->reply->settle(true); });
  }
  std::unique_lock lock(reply->mu);
  reply->settled.wait_for(lock, kOtherThreadWithin, [&] { return reply->done; });
  return reply->answered;
}

LRESULT CALLBACK channel_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == kForward) {
    auto* channel = reinterpret_cast<FirstInstance::Channel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!channel || !channel->on_request) return kDeclined;
    // The answer is this message's result: the window was brought forward, or there is
    // none (closed, the exit under way) and the later start must not end on our word. The
    // foreground right that came with the request lasts until the user's next input.
    return take_request(*channel) ? kAnswered : kDeclined;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = channel_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Whether the window belongs to a process of this same user: another user's program in
// this session could make a window of that name, and it must get neither the foreground
// right nor our request.
bool owned_by_this_user(HWND hwnd, DWORD& pid) {
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == 0) return false;
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return false;
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return false;
  HANDLE own_raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own_raw)) return false;
  const Handle own(own_raw);
  DWORD own_size = 0;
  GetTokenInformation(own.get(), TokenUser, nullptr, 0, &own_size);
  std::string own_buffer(own_size, '\0');
  if (own_size == 0 || !GetTokenInformation(own.get(), TokenUser, own_buffer.data(), own_size, &own_size)) return false;
  return EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                  reinterpret_cast<TOKEN_USER*>(own_buffer.data())->User.Sid) != 0;
}

DWORD remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

enum class Asked { answered, hung, not_now, foreign };

// One request to the first start's window, waiting at most until `deadline`.
Asked ask_first(HWND first, Clock::time_point deadline) {
  DWORD pid = 0;
  if (!owned_by_this_user(first, pid)) return Asked::foreign;
  AllowSetForegroundWindow(pid);
  DWORD_PTR result = 0;
  SetLastError(ERROR_SUCCESS);
  const bool sent = SendMessageTimeoutW(first, kForward, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT,
                                        remaining_ms(deadline), &result) != 0;
  if (sent) return result == kAnswered ? Asked::answered : Asked::not_now;
  // A window destroyed while our request waited was the first start's exit: no hang.
  return GetLastError() == ERROR_TIMEOUT && IsWindow(first) ? Asked::hung : Asked::not_now;
}

}  // namespace

void FirstInstance::serve(ForwardRequest on_request) {
  auto& channel = *channel_;
  if (channel.window || !register_class()) return;
  channel.on_request = std::move(on_request);
  channel.window = CreateWindowExW(0, kWindowClass, channel.key.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), &channel);
}

void FirstInstance::stop_serving() {
  auto& channel = *channel_;
  // Later starts find no window from now on and wait for the mutex, which goes with us.
  if (channel.window) DestroyWindow(std::exchange(channel.window, nullptr));
  channel.on_request = nullptr;
}

Claim claim_instance(const std::string& key, const std::string&, std::chrono::milliseconds answer_within,
                     std::chrono::milliseconds claim_within) {
  const auto start = Clock::now();
  const auto deadline = start + std::max(answer_within, claim_within);
  const std::wstring wide_key = to_wide(key);
  const auto no_answer = [&] { return NoAnswer{"no answer within " + std::to_string(answer_within.count()) + " ms"}; };
  for (;;) {
    Handle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\" + wide_key).c_str()));
    const DWORD created = GetLastError();
    if (!mutex && created == ERROR_ACCESS_DENIED) {
      // The name carries this user's name, so its holder is this same user with rights we
      // lack (run as administrator). It may be on its way out; if it stays, it is running.
      if (Clock::now() >= start + answer_within) return HeldWithOtherRights{};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (!mutex) return Unguarded{error_text(created)};
    if (created != ERROR_ALREADY_EXISTS) {
      auto channel = std::make_shared<FirstInstance::Channel>();
      channel->mutex = std::move(mutex);
      channel->key = wide_key;
      return FirstInstance(std::move(channel));
    }
    // Ours would keep the name alive after the first start has ended.
    mutex.reset();
    // The first start makes its window just after its claim and drops it at its exit
    // request; before and after, there is none, and the mutex goes when its process ends.
    if (HWND first = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, wide_key.c_str())) {
      switch (ask_first(first, std::min(deadline, Clock::now() + answer_within))) {
        case Asked::answered: return HandedOver{};
        case Asked::hung: return no_answer();
        case Asked::foreign: return Unguarded{"the name is held by a program of another user"};
        case Asked::not_now: break;
      }
    }
    if (Clock::now() >= deadline) return no_answer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vyn::os
