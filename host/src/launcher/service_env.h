#pragma once
// The environment the service runs with: the launcher's own, with a private home and npm
// cache under the launcher folder, a fixed package-registry mirror, npm's network waits
// bounded, the loopback exempt from proxies and every proxy variable gone.
#include <string>
#include <string_view>

#include "os/command_line.h"
#include "os/env_list.h"

namespace vyn {

// The one registry npm is told to use. Fixed when the launcher is built; https, and no
// trailing slash, so npm joins package paths onto it cleanly.
inline constexpr std::string_view kRegistryMirror = "https://registry.npmmirror.com";

inline constexpr std::string_view kNoProxyValue = "127.0.0.1,localhost";

// A registry that cannot be reached must cost seconds, not minutes: npm's own defaults
// retry a refused connection for 70 s and wait 5 minutes for an answer that never comes.
// Once npm gives up, its cache answers for the package (npm does that itself for a
// response it holds, the launcher by a start in npm's offline mode otherwise). One try:
// every retry would add a whole wait. The time-out bounds the wait for a response's
// headers, a silent connection, and the reading of each package document; a tarball is
// streamed, so a slow download only has to keep moving.
inline constexpr std::string_view kFetchRetries = "0";
inline constexpr std::string_view kFetchTimeoutMs = "10000";

// `inherited` with the service's changes applied. Each changed name matches inherited
// variables in any letter case: those are dropped and the variable, when it is set, is
// added once under its canonical spelling. Every other variable keeps its place and value.
template <class Char>
os::EnvList<Char> service_environment(os::EnvList<Char> inherited, std::basic_string<Char> vyn_home,
                                      std::basic_string<Char> npm_cache);

// `env` for a start from npm's cache alone: npm_config_offline=true, replacing that
// variable in any letter case. Used when the registry could not be reached.
template <class Char>
os::EnvList<Char> with_npm_offline(os::EnvList<Char> env);

// `env` with `folders` (already joined by the style's separator) in front of its PATH: on
// POSIX the variable named exactly PATH, ':' between folders; on Windows the one named
// PATH in any letter case ("Path" as Windows itself writes it), ';' between folders. The
// service and npm run on the private Node.js by its full path, and what they start by
// name (npm, npx, node, the package's own bins) must come from the same place first.
// Every other variable keeps its place and value; without a PATH, the folders are the
// PATH.
template <class Char>
os::EnvList<Char> with_path_first(os::EnvList<Char> env, std::basic_string<Char> folders, os::PathListStyle style);

inline os::EnvList<char> with_path_first(os::EnvList<char> env, std::string folder) {
  return with_path_first<char>(std::move(env), std::move(folder), os::PathListStyle::posix);
}

}  // namespace vyn
