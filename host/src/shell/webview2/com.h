#pragma once
// Ownership of COM references, and the handler objects the runtime calls back into.
#include <windows.h>

#include <atomic>
#include <string>
#include <type_traits>
#include <utility>

#include "shell/webview2/abi.h"

namespace vyn::shell::webview2 {

// Holds one reference. Works for WebView2's C-form interfaces (a table pointer first) and
// for the C++ ones of the system headers (IStream).
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns.
  explicit ComPtr(T* owned) : p_(owned) {}
  ComPtr(const ComPtr& other) : p_(other.p_) { add_ref(p_); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { release(p_); }

  // Adds a reference of our own to a borrowed pointer.
  static ComPtr retain(T* borrowed) {
    add_ref(borrowed);
    return ComPtr(borrowed);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: drops what is held and hands out the slot.
  T** put() {
    release(std::exchange(p_, nullptr));
    return &p_;
  }
  void reset() { release(std::exchange(p_, nullptr)); }

  // QueryInterface for another C-form interface; empty when the object lacks it.
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> out;
    if (p_ && FAILED(p_->lpVtbl->QueryInterface(p_, iid_of<U>(), reinterpret_cast<void**>(out.put())))) out.reset();
    return out;
  }

 private:
  static void add_ref(T* p) {
    if (!p) return;
    if constexpr (requires { p->lpVtbl; })
      p->lpVtbl->AddRef(p);
    else
      p->AddRef();
  }
  static void release(T* p) {
    if (!p) return;
    if constexpr (requires { p->lpVtbl; })
      p->lpVtbl->Release(p);
    else
      p->Release();
  }

  T* p_ = nullptr;
};

// Splits the Invoke slot's type into its arguments.
template <class Slot>
struct InvokeSignature;
template <class Self, class... Args>
struct InvokeSignature<HRESULT(STDMETHODCALLTYPE*)(Self*, Args...)> {
  template <class Object>
  static HRESULT STDMETHODCALLTYPE invoke(Self* self, Args... args) {
    return static_cast<Object*>(self)->fn(args...);
  }
};

// The table type of a C-form interface.
template <class Interface>
using VtblOf = std::remove_cvref_t<decltype(*std::declval<Interface>().lpVtbl)>;

// A handler object for one of the runtime's callback interfaces, calling `fn`. Reference
// counted for real: the runtime keeps its own references while a call is pending or an
// event is registered, and asks for the interface by QueryInterface.
template <class Interface, class Fn>
struct Callback final : Interface {
  explicit Callback(Fn f) : Interface{&table}, fn(std::move(f)) {}

  static HRESULT STDMETHODCALLTYPE query(Interface* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, iid_of<Interface>())) {
      *out = self;
      add_ref(self);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(Interface* self) { return ++static_cast<Callback*>(self)->refs; }
  static ULONG STDMETHODCALLTYPE release(Interface* self) {
    auto* object = static_cast<Callback*>(self);
    const ULONG left = --object->refs;
    if (left == 0) delete object;
    return left;
  }

  static constexpr VtblOf<Interface> table = {
      query, add_ref, release, &InvokeSignature<decltype(VtblOf<Interface>::Invoke)>::template invoke<Callback>};

  std::atomic<ULONG> refs{1};
  Fn fn;
};

// A new handler holding the only reference.
template <class Interface, class Fn>
ComPtr<Interface> make_callback(Fn fn) {
  return ComPtr<Interface>(new Callback<Interface, Fn>(std::move(fn)));
}

// A handler for a completion that must be taken once: some runtime versions have called a
// creation handler a second time while its window was being destroyed. Later calls do nothing.
template <class Interface, class Fn>
ComPtr<Interface> make_once_callback(Fn fn) {
  return make_callback<Interface>([fn = std::move(fn), taken = false](auto... args) mutable -> HRESULT {
    if (taken) return S_OK;
    taken = true;
    return fn(args...);
  });
}

// "<system text> (HRESULT 0x8007xxxx)".
std::string hresult_text(HRESULT hr);

}  // namespace vyn::shell::webview2
