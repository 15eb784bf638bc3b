#pragma once
// The environment the service runs with: the launcher's own, with a private home and npm
// cache under the launcher folder, a fixed package-registry mirror, npm's network waits
// bounded, the loopback exempt from proxies and every proxy variable gone.
#include <string>
#include <string_view>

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

// `env` with `folder` in front of its PATH (POSIX: the variable named exactly PATH, ':'
// between folders). Linux's private Node.js needs it: its npx and the package bins npx
// runs start with "#!/usr/bin/env node", so only PATH leads them to the bundled node.
// Every other variable keeps its place and value; without a PATH, the folder is the PATH.
os::EnvList<char> with_path_first(os::EnvList<char> env, std::string folder);

}  // namespace vyn
