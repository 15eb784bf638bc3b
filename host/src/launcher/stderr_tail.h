#pragma once
// What the service last wrote on its standard error. Only the newest 4 KiB are kept, so a
// service that writes without end costs the launcher the reading and nothing more.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace vyn {

class StderrTail {
 public:
  static constexpr std::size_t kCapacity = 4096;

  struct Snapshot {
    std::string bytes;  // oldest first
    bool cut = false;   // older bytes were dropped, so the first line may be partial
  };

  // Called by the reading thread; the reader of a snapshot may be any other thread.
  void append(std::string_view bytes);
  Snapshot snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::string kept_;
  bool cut_ = false;
};

}  // namespace vyn
