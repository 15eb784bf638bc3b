#pragma once
// One running start per name, held by the kernel: the first start of a launcher folder
// claims the name for its whole life, and a later start of the same folder asks that first
// one to come forward instead of running itself. Nothing is left on disk that a crash could
// leave stale: the claim is a named kernel object (Windows) or a Unix socket address in the
// abstract namespace (Linux), both gone the moment their process ends in any way.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace vyn::os {

// A later start's request to come forward, with its startup-notification id or activation
// token (empty if it had none). `answer` tells that start the request was taken; call it
// once, from any thread, after the window was brought forward. Dropped uncalled, it tells
// that start there is nothing to bring forward (the first start is ending): that start
// then waits for this one to end and claims the folder itself.
using ForwardRequest = std::function<void(std::string startup_token, std::function<void()> answer)>;

// The first start's claim. Kept for the life of the process; moving it keeps the claim.
class FirstInstance {
 public:
  struct Channel;  // each platform's own
  explicit FirstInstance(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

  // From now on, every later start's request goes to `on_request`. Until then requests wait
  // (for at most their own answer deadline). Windows delivers them on the calling thread's
  // message loop, so it must be the UI thread; Linux on a thread of the channel's own.
  void serve(ForwardRequest on_request);

  // From now on no later start is handed over: each waits for this process to end and
  // then claims the folder itself. The claim stays until then, so that no second service
  // starts while this one's is still being ended. Called on the thread that called serve().
  void stop_serving();

 private:
  std::shared_ptr<Channel> channel_;
};

// The first start had the request and answered: this start has nothing left to do.
struct HandedOver {};
// A first start holds the name but did not answer in time (hung, or busy ending).
struct NoAnswer {
  std::string detail;
};
// Nobody can be asked and nothing could be claimed (the name is held by a program of
// another user, or the system refused): this start runs on its own, as without the guard.
struct Unguarded {
  std::string reason;
};

// A start of this same user and folder holds the key with rights this start does not have
// (run as administrator, where this one is not): it cannot be asked to come forward, and
// running beside it would share its service.
struct HeldWithOtherRights {};

using Claim = std::variant<FirstInstance, HandedOver, NoAnswer, Unguarded, HeldWithOtherRights>;

// Claims `key` for this process, or, if another start holds it, forwards the startup token
// to it and waits at most `answer_within` for its answer. A start that holds the key but
// has no window to bring forward (still starting, or ending) is asked again, and the key
// claimed once it has gone, for at most `claim_within` in all (never less than
// `answer_within`).
Claim claim_instance(const std::string& key, const std::string& startup_token,
                     std::chrono::milliseconds answer_within,
                     std::chrono::milliseconds claim_within = std::chrono::milliseconds{0});

}  // namespace vyn::os
