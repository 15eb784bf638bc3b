#pragma once
// One owner for every kind of OS handle (kernel handles, modules, registry keys, file
// descriptors): the traits say what "none" is and how to close one, the owner does the rest.
#include <utility>

namespace vyn::os {

// Traits: `using type = ...; static type none(); static bool valid(type); static void close(type);`
template <class Traits>
class UniqueHandle {
 public:
  using type = typename Traits::type;

  UniqueHandle() : h_(Traits::none()) {}
  explicit UniqueHandle(type h) : h_(h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  type get() const { return h_; }
  bool valid() const { return Traits::valid(h_); }
  explicit operator bool() const { return valid(); }

  type release() { return std::exchange(h_, Traits::none()); }
  void reset(type h = Traits::none()) {
    if (Traits::valid(h_)) Traits::close(h_);
    h_ = h;
  }

 private:
  type h_;
};

}  // namespace vyn::os
