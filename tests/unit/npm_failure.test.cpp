/*
 * Checks the two steps that sort out a failed npm run: npm_error_code picks the error code out of
 * npm's output, and is_unreachable_registry says whether that code means the registry could not be
 * reached. Output without a code line gives no code at all, which differs from an empty code.
 */
#include "launcher/npm_failure.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(NpmFailure, FindsTheCodeOfNpmsLastErrorReport) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<std::string> code;
  };
  // Both prefixes, "npm error" and "npm ERR!", are recognised, and a carriage return must not end
  // up in the code: "ENOTFOUND\r\n" gives "ENOTFOUND". With E404 followed by EAI_AGAIN the later
  // one wins, which also changes the verdict from reachable to unreachable.
  const Case cases[] = {
      {"npm 10: a refused connection",
       "npm error code ECONNREFUSED\nnpm error syscall connect\nnpm error errno ECONNREFUSED\n"
       "npm error FetchError: request to http://127.0.0.1:9/@talvane-ai%2fvyn failed, reason: connect ECONNREFUSED\n",
       "ECONNREFUSED"},
      {"npm 10: no answer in time", "npm error code FETCH_ERROR\nnpm error errno FETCH_ERROR\r\n"
       "npm error network timeout at: http://127.0.0.1:9/@talvane-ai%2fvyn\n", "FETCH_ERROR"},
      {"earlier npm, Windows line ends", "npm ERR! code ENOTFOUND\r\nnpm ERR! syscall getaddrinfo\r\n", "ENOTFOUND"},
      {"offline, nothing cached",
       "npm error code ENOTCACHED\nnpm error request to https://r/x failed: cache mode is 'only-if-cached'\n",
       "ENOTCACHED"},
      {"the last report counts", "npm error code E404\nnpm error code EAI_AGAIN\n", "EAI_AGAIN"},
      {"only at a line's start", "the service said: npm error code ECONNRESET\n", std::nullopt},
      {"the errno line is no code line", "npm error errno ECONNREFUSED\n", std::nullopt},
      {"nothing of npm's", "vyn: port in use\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(npm_error_code(c.text), c.code) << c.what;
}

// E502, E503 and E504 count as unreachable but E500 does not, so a test for any code starting with
// E5 would be wrong. Codes match in exact case, and an empty one is no match.
TEST(NpmFailure, TellsAnUnreachableRegistryFromOtherFailures) {
  for (const auto* code : {"ECONNREFUSED", "ENOTFOUND", "EAI_AGAIN", "ETIMEDOUT", "ECONNRESET", "EHOSTUNREACH",
                           "ENETUNREACH", "FETCH_ERROR", "EIDLETIMEOUT", "ECONNECTIONTIMEOUT", "E502", "E503", "E504"})
    EXPECT_TRUE(is_unreachable_registry(code)) << code;
  // The registry answered, or npm failed on its own: the cache would only hide that.
  for (const auto* code : {"E404", "E401", "E403", "E500", "ETARGET", "EINTEGRITY", "ENOTCACHED", "EACCES", "ENOSPC",
                           "ELIFECYCLE", "", "econnrefused"})
    EXPECT_FALSE(is_unreachable_registry(code)) << code;
}

}  // namespace
}  // namespace vyn
