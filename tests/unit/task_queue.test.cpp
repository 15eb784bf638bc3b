#include "shell/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vyn::shell {
namespace {

TEST(TaskQueue, TasksWaitForTheWakerAndRunInOrder) {
  TaskQueue queue;
  std::vector<std::string> ran;
  EXPECT_TRUE(queue.post([&] { ran.push_back("a"); }));
  EXPECT_TRUE(queue.post([&] { ran.push_back("b"); }));
  int wakes = 0;
  // Work queued before the loop could be woken is announced as soon as it can be.
  queue.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
  for (auto& task : queue.take()) task();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(queue.take().empty());
}

TEST(TaskQueue, WakesOnlyWhenTheQueueStopsBeingEmpty) {
  TaskQueue queue;
  int wakes = 0;
  queue.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 0);
  queue.post([] {});
  queue.post([] {});
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(queue.take().size(), 2u);
  queue.post([] {});
  EXPECT_EQ(wakes, 2);
}

TEST(TaskQueue, RefusesOnceClosedAndDropsWhatWasWaiting) {
  TaskQueue queue;
  int ran = 0;
  queue.post([&] { ++ran; });
  queue.close();
  EXPECT_FALSE(queue.post([&] { ++ran; }));
  EXPECT_TRUE(queue.take().empty());
  EXPECT_EQ(ran, 0);
}

TEST(TaskQueue, PostsFromManyThreadsAllArrive) {
  TaskQueue queue;
  std::atomic<int> wakes{0};
  queue.set_waker([&] { ++wakes; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&queue] {
      for (int i = 0; i < 250; ++i) queue.post([] {});
    });
  // Bounded: a lost task must fail the test, not hang it.
  std::size_t taken = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken < 1000 && std::chrono::steady_clock::now() < deadline) {
    const auto got = queue.take().size();
    taken += got;
    if (got == 0) std::this_thread::yield();
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken, 1000u);
  EXPECT_GE(wakes.load(), 1);
}

}  // namespace
}  // namespace vyn::shell
