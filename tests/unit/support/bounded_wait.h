#pragma once
// A fixture's wait that its test cannot go on without (a constructor has no result to
// check): past its limit the test is reported failed and the program ends, so the run stops
// naming the test instead of hanging until the stage's time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace vyn::test {

template <typename T>
T get_within(std::future<T>& result, std::chrono::seconds limit, const char* what) {
  if (result.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not happen within " << limit.count() << " s";
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return result.get();
}

}  // namespace vyn::test
