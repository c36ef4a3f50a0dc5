#include <future>

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/tasks.h"
#include "capture/capture_health.h"
#include "capture/running_capture.h"
#include "fake_platform.h"
#include "meter/meter_commands.h"
#include "platform/headless_shell.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using platform::DriverError;
using testing::FakePlatform;

void place_driver(const FakePlatform& fake) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  std::ofstream(fake.paths.exe.parent_path() / "WinDivert64.sys") << "driver";
}

TEST(CaptureHealth, OneProbeServesThirtySeconds) {
  FakePlatform fake;
  place_driver(fake);
  CaptureHealthCache cache;
  fake.packet_source.script_opens({DriverError{577, "hash"}});
  EXPECT_EQ(read_capture_health(cache).dump(), R"({"status":"fixable","errorCode":577})");
  fake.clock.advance(10s);
  EXPECT_EQ(read_capture_health(cache).dump(), R"({"status":"fixable","errorCode":577})");
  fake.clock.advance(19s + 999ms);
  read_capture_health(cache);
  EXPECT_EQ(fake.packet_source.opens(), 1) << "29.999 s old: still fresh";
  fake.clock.advance(1ms);
  EXPECT_EQ(read_capture_health(cache).dump(), R"({"status":"ok","errorCode":null})");
  EXPECT_EQ(fake.packet_source.opens(), 2);
  invalidate_capture_health(cache);
  std::filesystem::remove(fake.paths.exe.parent_path() / "WinDivert64.sys");
  EXPECT_EQ(read_capture_health(cache).dump(), R"({"status":"file_missing","errorCode":2})");
}

// The pages read the running capture's cache; while no capture publishes one, each read probes.
TEST(CaptureHealth, ThePagesReadTheRunningCapturesCache) {
  FakePlatform fake;
  const auto cache = std::make_shared<CaptureHealthCache>();
  {
    const Published<CaptureHealthCache> running(cache);
    EXPECT_EQ(read_capture_health().dump(), R"({"status":"file_missing","errorCode":2})");
    EXPECT_EQ(meter::capture_diag_status().dump(), R"({"status":"file_missing","errorCode":2})")
        << "without a meter engine the diagnosis is the health";
    place_driver(fake);
    EXPECT_EQ(read_capture_health().dump(), R"({"status":"file_missing","errorCode":2})")
        << "cached";
    invalidate_capture_health();
    EXPECT_EQ(read_capture_health().dump(), R"({"status":"ok","errorCode":null})");
    EXPECT_EQ(fake.packet_source.opens(), 1);
  }
  EXPECT_EQ(read_capture_health().dump(), R"({"status":"ok","errorCode":null})");
  EXPECT_EQ(read_capture_health().dump(), R"({"status":"ok","errorCode":null})");
  EXPECT_EQ(fake.packet_source.opens(), 3) << "no cache: a probe each time";
  EXPECT_EQ(read_capture_health(*cache).dump(), R"({"status":"ok","errorCode":null})");
  EXPECT_EQ(fake.packet_source.opens(), 3) << "the cache kept its probe";
}

// A degraded status is hidden for 60 s after the damage counter was last seen to move, and
// only once a call has seen it differ from the value an earlier call recorded.
TEST(CaptureHealth, ADegradedStatusIsHiddenWhileDamageRecordsKeepComing) {
  FakePlatform fake;
  DegradedSuppression suppression;
  const Json blocked = {{"status", "blocked"}, {"errorCode", 5}};
  const Json hidden = {{"status", "ok"}, {"errorCode", nullptr}, {"suppressed", true}};
  struct Step {
    std::chrono::milliseconds at;
    Json health;
    std::optional<std::uint64_t> records; // none: the meter does not run
    Json expected;
  };
  const Step steps[] = {
      {0ms, blocked, 5, blocked}, // the first sample only records the counter
      {1s, blocked, 5, blocked},  // unchanged
      {2s, blocked, 6, hidden},   // it moved
      {3s, blocked, std::nullopt, blocked},
      {61s, blocked, 6, hidden},  // 59 s after the move
      {62s, blocked, 6, blocked}, // 60 s after it
      {63s,
       {{"status", "file_missing"}, {"errorCode", 2}},
       9,
       {{"status", "file_missing"}, {"errorCode", 2}}},
      {64s, {{"status", "fixable"}, {"errorCode", 577}}, 10, hidden},
      {65s, {{"status", 3}, {"errorCode", nullptr}}, 11, {{"status", 3}, {"errorCode", nullptr}}},
  };
  for (const auto& s : steps) {
    fake.clock.advance(
        std::chrono::milliseconds(s.at) -
        std::chrono::duration_cast<std::chrono::milliseconds>(fake.clock.monotonic()));
    EXPECT_EQ(suppress_degraded(suppression, s.health, s.records), s.expected) << s.at.count();
  }
}

// Runs repair_windivert_driver after `prepare` with the capture's health cache running, then
// reads the health once more.
std::string repair_command(const std::function<void(FakePlatform&)>& prepare) {
  FakePlatform fake;
  place_driver(fake);
  const Published<CaptureHealthCache> running(std::make_shared<CaptureHealthCache>());
  prepare(fake);
  std::vector<std::string> events;
  platform::HeadlessShell shell({{}, [&](std::string_view e, std::string_view) -> Status {
                                   events.emplace_back(e);
                                   return {};
                                 }});
  std::promise<web_host::Reply> replied;
  web_host::PageCall call{
      "repair_windivert_driver", web_host::Json::object(), "main",
      web_host::Responder([&](const web_host::Reply& r) { replied.set_value(r); })};
  if (!app::invoke_handler(call, shell)) return "no such command";
  const web_host::Reply reply = replied.get_future().get();
  app::wait_for_tasks(); // the repair ran on the task pool, which ends with it
  const long before = fake.packet_source.opens();
  read_capture_health();
  return fmt::format("reply={}\nevents={} {}\nprobed={}\n",
                     reply ? web_host::value_text(*reply) : "error " + reply.error(), events.size(),
                     events.empty() ? "" : events[0], fake.packet_source.opens() - before);
}

TEST(RepairCommand, RepliesOkAnnouncesTheChangeAndForgetsTheCachedHealth) {
  const auto ok = repair_command([](FakePlatform& fake) {
    fake.packet_source.script_opens({DriverError{2, "gone"}});
    read_capture_health(); // caches "fixable"
  });
  EXPECT_EQ(ok, "reply=\"ok\"\nevents=1 config-changed\nprobed=1\n");

  const auto failed = repair_command([](FakePlatform& fake) {
    fake.packet_source.script_opens({DriverError{5, "denied"}}, DriverError{5, "denied"});
    fake.driver_service.set({.manager_refused = true});
    read_capture_health();
  });
  EXPECT_EQ(failed, "reply=error administrator privileges are required (Windows error 5: "
                    "denied (os error 5))\nevents=0 \nprobed=0\n");
}

} // namespace
} // namespace qnvx::capture
