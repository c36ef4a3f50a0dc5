#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/stop.h"
#include "platform/thread.h"
#include "wait_until.h"

namespace qnvx::platform {
namespace {

using namespace std::chrono_literals;

TEST(Stop, ASleepEndsAtItsTimeOrAtOnceForTheStop) {
  const Stop stop;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop.sleep_for(30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  std::atomic<int> woke{-1};
  std::thread sleeper([&] { woke = stop.sleep_for(std::chrono::hours(1)) ? 1 : 0; });
  std::this_thread::sleep_for(20ms);
  stop.request_stop();
  sleeper.join();
  EXPECT_EQ(woke, 0);
  EXPECT_FALSE(stop.wait_for(std::chrono::hours(1), [] { return true; })) << "stopped for good";
}

// A change announced by wake() right as the sleeper checks its condition is not lost.
TEST(Stop, AWaitSeesEveryChangeThatWakeAnnounces) {
  for (int round = 0; round < 500; ++round) {
    const Stop stop;
    std::atomic<bool> ready{false};
    std::thread waker([&] {
      ready = true;
      stop.wake();
    });
    EXPECT_TRUE(stop.wait_for(std::chrono::nanoseconds::max(), [&] { return ready.load(); }));
    waker.join();
  }
}

TEST(StopCallback, RunsOnceAtTheStopAndNeverAfterItsEnd) {
  struct Case {
    const char* name;
    bool stop_first; // the stop comes before the callback is made
    bool end_before; // the callback ends before the stop
    int runs;
  };
  for (const Case c : {Case{"made, then the stop", false, false, 1},
                       Case{"made after the stop: runs at once", true, false, 1},
                       Case{"ended before the stop", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    const Stop stop;
    int runs = 0;
    if (c.stop_first) stop.request_stop();
    std::optional<StopCallback> callback(std::in_place, stop, [&] { ++runs; });
    if (c.end_before) callback.reset();
    stop.request_stop();
    stop.request_stop();
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(StopCallback, ItsEndWaitsForARunOnAnotherThread) {
  const Stop stop;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::optional<StopCallback> callback(std::in_place, stop, [&] {
    started = true;
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread stopper([&] { stop.request_stop(); });
  ASSERT_TRUE(testing::wait_until([&] { return started.load(); }));
  callback.reset();
  EXPECT_TRUE(finished) << "the callback's end came while it still ran";
  stopper.join();
}

TEST(StoppableThread, GoingOrBeingReplacedAsksForTheStopAndJoins) {
  std::atomic<int> ended{0};
  auto body = [&](Stop stop) {
    stop.wait_until_stopped();
    ++ended;
  };
  {
    StoppableThread thread = spawn_thread("stop-test", body);
    thread = spawn_thread("stop-test", body);
    EXPECT_EQ(ended, 1);
  }
  EXPECT_EQ(ended, 2);
}

} // namespace
} // namespace qnvx::platform
