#include "launcher/stderr_tail.h"

namespace vyn {

void StderrTail::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (bytes.size() >= kCapacity) {
    cut_ = cut_ || bytes.size() > kCapacity || !kept_.empty();
    kept_.assign(bytes.substr(bytes.size() - kCapacity));
    return;
  }
  const auto total = kept_.size() + bytes.size();
  if (total > kCapacity) {
    kept_.erase(0, total - kCapacity);
    cut_ = true;
  }
  kept_.append(bytes);
}

StderrTail::Snapshot StderrTail::snapshot() const {
  std::lock_guard lock(mutex_);
  return {kept_, cut_};
}

}  // namespace vyn
