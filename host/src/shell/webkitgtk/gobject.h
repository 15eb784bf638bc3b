#pragma once
// The owner of one GObject reference. GTK widgets are not held this way: their floating
// reference belongs to the container they are put into, and destroying them is GTK's job.
#include <glib-object.h>

#include <utility>

namespace vyn::shell::webkitgtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller holds (what a *_new function returns).
  explicit GObjectPtr(T* owned) : object_(owned) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  void reset(T* owned = nullptr) {
    if (T* old = std::exchange(object_, owned)) g_object_unref(old);
  }

 private:
  T* object_ = nullptr;
};

}  // namespace vyn::shell::webkitgtk
