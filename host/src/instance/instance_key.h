#pragma once
// The name under which one user's start of one launcher folder is known to later starts.
// Two starts of the same folder share it, two folders never do in practice, and another
// user's starts have another name. It fits the narrowest place it is used in (a Unix
// socket address, a Windows kernel object name) whatever the folder's length.
#include <cstdint>
#include <string>
#include <string_view>

namespace vyn {

// 64-bit FNV-1a of the bytes: stable across builds, platforms and runs.
std::uint64_t fnv1a_64(std::string_view bytes);

// "vyn-web-<user>-<16 hex digits of the folder's hash>". `canonical_folder` is the folder
// as os::canonical_folder gives it (links resolved, case-folded where paths ignore case);
// `user` is os::current_user's name for the user.
std::string instance_key(std::string_view canonical_folder, std::string_view user);

}  // namespace vyn
