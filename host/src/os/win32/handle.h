#pragma once
#include <windows.h>

#include "os/unique_handle.h"

namespace vyn::os {

struct KernelHandleTraits {
  using type = HANDLE;
  static type none() { return nullptr; }
  // Some calls report failure with null, others with INVALID_HANDLE_VALUE.
  static bool valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(type h) { CloseHandle(h); }
};

// Sole owner of a kernel handle; closes it at the end of its scope.
using Handle = UniqueHandle<KernelHandleTraits>;

struct ModuleTraits {
  using type = HMODULE;
  static type none() { return nullptr; }
  static bool valid(type h) { return h != nullptr; }
  static void close(type h) { FreeLibrary(h); }
};

// A loaded DLL, freed at the end of its scope.
using Module = UniqueHandle<ModuleTraits>;

struct RegistryKeyTraits {
  using type = HKEY;
  static type none() { return nullptr; }
  static bool valid(type h) { return h != nullptr; }
  static void close(type h) { RegCloseKey(h); }
};

// An open registry key, closed at the end of its scope.
using RegistryKey = UniqueHandle<RegistryKeyTraits>;

}  // namespace vyn::os
