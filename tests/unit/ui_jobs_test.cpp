#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "app/ui_job_performer.h"
#include "base/debug_log.h"
#include "base/seams.h"
#include "base/ui_jobs.h"
#include "fake_platform.h"
#include "own_event_channel.h"
#include "platform/headless_shell.h"
#include "wait_until.h"

namespace qnvx::app {
namespace {

using platform::HeadlessShell;
using testing::OwnEventChannel;
using testing::read_file;

// A headless shell with its loop on a thread of its own, as the worker meets it.
struct LiveShell {
  explicit LiveShell(platform::ShellHooks hooks = {}, double scale = 1.0)
      : shell(std::move(hooks), scale) {
    loop = std::thread([this] { (void)shell.run({}, {}); });
  }
  ~LiveShell() {
    shell.request_exit(0);
    loop.join();
  }
  HeadlessShell shell;
  std::thread loop;
};

platform::WindowSpec window(std::string label, bool visible) {
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.visible = visible;
  return spec;
}

std::vector<std::string> calls_on(const HeadlessShell& shell, std::string_view label) {
  std::vector<std::string> out;
  for (const auto& c : shell.calls())
    if (c.label == label) out.push_back(c.op + (c.detail.empty() ? "" : " " + c.detail));
  return out;
}

TEST(UiJobs, FailedEmitsAreLoggedForTheFirstFiveAndEveryFiveHundredth) {
  testing::FakePlatform fake;
  HeadlessShell shell(
      {{}, [](std::string_view, std::string_view) -> Status { return fail("no pages"); }});
  base::EMIT_FAIL_COUNT = 0;
  for (int i = 0; i < 501; ++i)
    perform_ui_job(shell, base::EmitText{"phase-changed", ""});
  const std::string log = read_file(fake.paths.exe.parent_path() / "debug.log") +
                          read_file(fake.paths.temp / "qnvx-log-fallback.log");
  for (int n : {1, 2, 3, 4, 5, 500})
    EXPECT_NE(log.find(fmt::format("[EMIT-FAIL] #{} event=phase-changed err=no pages\n", n)),
              std::string::npos)
        << n;
  for (int n : {6, 499, 501})
    EXPECT_EQ(log.find(fmt::format("[EMIT-FAIL] #{} ", n)), std::string::npos) << n;
  EXPECT_EQ(base::EMIT_FAIL_COUNT, 501u);
}

TEST(UiJobs, EmitsCarryTextsAsJsonStringsAndPayloadsAsTheyAre) {
  std::vector<std::string> sent;
  HeadlessShell shell({{}, [&](std::string_view e, std::string_view p) -> Status {
                         sent.push_back(std::string(e) + " " + std::string(p));
                         return {};
                       }});
  perform_ui_job(shell, base::EmitText{"current-key", ""});
  perform_ui_job(shell, base::EmitText{"phase-changed", "running \"1\""});
  perform_ui_job(shell, base::EmitJson{"meter-snapshot", {{"totalDamage", 5}, {"a", nullptr}}});
  perform_ui_job(shell, base::EmitJsonText{"pvp-snapshot", R"({"mode":true,"players":[]})"});
  EXPECT_EQ(sent, (std::vector<std::string>{R"(current-key "")", R"(phase-changed "running \"1\"")",
                                            R"(meter-snapshot {"totalDamage":5,"a":null})",
                                            R"(pvp-snapshot {"mode":true,"players":[]})"}));
}

TEST(UiJobs, WindowJobsToggleMoveAndReload) {
  testing::FakePlatform fake;
  fake.single_monitor(1920, 1080, 1040);
  LiveShell live;
  auto& shell = live.shell;
  perform_ui_job(shell, base::ReloadMainPage{});
  ASSERT_TRUE(shell.dispatch([&] {
    (void)shell.create_window(window("main", false));
    (void)shell.create_window(window("meter", true));
    (void)shell.create_window(window("ball", true));
  }));
  perform_ui_job(shell, base::ToggleMainWindow{});
  perform_ui_job(shell, base::ToggleMainWindow{});
  perform_ui_job(shell, base::ToggleMeterWindow{});
  perform_ui_job(shell, base::MoveBall{-5000, -5000});
  perform_ui_job(shell, base::MoveBall{5000, 300});
  perform_ui_job(shell, base::ReloadMainPage{});
  EXPECT_EQ(calls_on(shell, "main"),
            (std::vector<std::string>{"create", "show", "focus", "hide", "reload"}));
  EXPECT_EQ(calls_on(shell, "meter"), (std::vector<std::string>{"create", "hide"}));
  EXPECT_EQ(calls_on(shell, "ball"), (std::vector<std::string>{"create", "move (-8,-8) physical",
                                                               "move (1856,300) physical"}));
  const std::string log = read_file(fake.paths.temp / "qnvx-log-fallback.log");
  EXPECT_NE(log.find("[FRONT-WATCH] 主窗不存在，跳过 reload\n"), std::string::npos);
  EXPECT_NE(log.find("[FRONT-WATCH] reload() 已下发\n"), std::string::npos);
}

// The ball moves as a ball of 72 logical pixels at its scale, whatever size it has: at most 8
// pixels of that leave the screen.
TEST(UiJobs, TheBallMovesAsABallOfSeventyTwoLogicalPixelsAtItsScale) {
  testing::FakePlatform fake;
  fake.single_monitor(1920, 1080, 1040);
  struct Case {
    double scale;
    platform::Point at; // for a move to (5000, 5000)
  };
  for (const Case& c : {Case{1.0, {1856, 1016}}, Case{1.5, {1820, 980}}, Case{5.0, {1640, 800}},
                        Case{0.25, {1856, 1016}}}) {
    SCOPED_TRACE(c.scale);
    LiveShell live({}, c.scale);
    ASSERT_TRUE(live.shell.create_window(window("ball", true)));
    perform_ui_job(live.shell, base::MoveBall{5000, 5000});
    EXPECT_EQ(live.shell.window("ball")->position, c.at);
  }
}

TEST(UiJobs, MeterJobsWithoutTheMeterEngineDoNothing) {
  HeadlessShell shell({});
  perform_ui_job(shell, base::ZoneReset{});
  perform_ui_job(shell, base::PvpWrapUp{10'000});
  perform_ui_job(shell, base::MainActorChanged{7, "奶妈", false, 0, std::nullopt});
  EXPECT_TRUE(shell.calls().empty());
}

// A copy posted without the ticket of its change is written all the same, also after a
// ticketed save.
TEST(UiJobs, ASaveConfigJobWritesItsCopy) {
  testing::FakePlatform fake;
  HeadlessShell shell({});
  base::AppConfig earlier = base::default_app_config();
  ASSERT_TRUE(save_config(earlier, next_save_ticket()));
  base::AppConfig moved = earlier;
  moved.ball_position = {{120, 80}};
  perform_ui_job(shell, base::SaveConfig{moved});
  EXPECT_EQ(load_config().ball_position, moved.ball_position);
}

TEST(UiJobs, JobsPostedBeforeTheWorkerAreLostAndEachProducersOrderHolds) {
  std::mutex mutex;
  std::vector<std::string> seen;
  HeadlessShell shell({{}, [&](std::string_view, std::string_view payload) -> Status {
                         std::lock_guard lock(mutex);
                         seen.emplace_back(payload);
                         return {};
                       }});
  OwnEventChannel channel;
  base::post_ui_job(base::EmitText{"e", "early"});
  start_ui_jobs(shell);
  constexpr int kProducers = 8, kJobs = 2000;
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([p] {
        for (int i = 0; i < kJobs; ++i)
          base::post_ui_job(base::EmitText{"e", fmt::format("{}:{}", p, i)});
      });
  }
  ASSERT_TRUE(testing::wait_until([&] {
    std::lock_guard lock(mutex);
    return seen.size() >= kProducers * kJobs;
  }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), std::size_t{kProducers * kJobs});
  std::vector<int> next(kProducers, 0);
  for (const auto& payload : seen) {
    int p = 0, i = 0;
    ASSERT_EQ(std::sscanf(payload.c_str(), "\"%d:%d\"", &p, &i), 2) << "leaked: " << payload;
    ASSERT_EQ(i, next[p]++) << "producer " << p;
  }
}

TEST(UiJobs, ALargePayloadsMemoryServesTheNextOneWhetherItWasEmittedOrDropped) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const auto post = [](std::string payload) {
    const char* memory = payload.data();
    base::post_event_text("meter-snapshot", std::move(payload));
    return memory;
  };
  OwnEventChannel channel;            // no worker until it is started below
  (void)base::kept_payload_buffer(0); // what an earlier test left

  // No worker: the jobs are dropped. The larger memory stays; a small payload's is not kept.
  const char* larger = post(std::string(3 * kMiB, '{'));
  post(std::string(2 * kMiB, '['));
  post(std::string(kMiB / 2, '"'));
  std::string kept = base::kept_payload_buffer(2 * kMiB);
  EXPECT_EQ(kept.data(), larger);
  EXPECT_TRUE(kept.empty());
  EXPECT_LT(base::kept_payload_buffer(2 * kMiB).capacity(), kMiB) << "handed out once";
  post(std::string(kMiB / 2, '"'));
  EXPECT_LT(base::kept_payload_buffer(0).capacity(), kMiB);

  // Asked for far less than it holds, the memory is let go of.
  post(std::string(3 * kMiB, '{'));
  EXPECT_LT(base::kept_payload_buffer(kMiB).capacity(), kMiB);
  EXPECT_LT(base::kept_payload_buffer(3 * kMiB).capacity(), kMiB) << "and not kept";

  // Emitted by the worker: kept once the emit is done, the text emitted whole.
  std::atomic<std::size_t> emitted{0};
  HeadlessShell shell({{}, [&](std::string_view, std::string_view payload) -> Status {
                         emitted = payload.size();
                         return {};
                       }});
  start_ui_jobs(shell);
  const char* emitted_memory = post(std::string(2 * kMiB, '{'));
  std::string after_emit;
  ASSERT_TRUE(testing::wait_until([&] {
    after_emit = base::kept_payload_buffer(2 * kMiB);
    return after_emit.capacity() >= 2 * kMiB;
  }));
  EXPECT_EQ(after_emit.data(), emitted_memory);
  EXPECT_EQ(emitted.load(), 2 * kMiB);
  base::stop_ui_job_worker();
}

TEST(UiJobs, AStoppedWorkerDropsWhatIsQueuedAndAFreshOneStartsEmpty) {
  std::atomic<int> emits{0};
  std::atomic<bool> in_emit{false};
  std::promise<void> go_on;
  std::shared_future<void> gate = go_on.get_future().share();
  HeadlessShell shell({{}, [&](std::string_view, std::string_view) -> Status {
                         in_emit = true;
                         gate.wait();
                         ++emits;
                         return {};
                       }});
  OwnEventChannel channel;
  start_ui_jobs(shell);
  base::post_ui_job(base::EmitText{"e", "held"});
  ASSERT_TRUE(testing::wait_until([&] { return in_emit.load(); }));
  for (int i = 0; i < 10; ++i)
    base::post_ui_job(base::EmitText{"e", "queued"});
  std::thread release([&] {
    // The stop waits for the job that uses the shell, which this lets end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    go_on.set_value();
  });
  base::stop_ui_job_worker();
  release.join();
  EXPECT_EQ(emits.load(), 1) << "the stop waited for the job using the shell, and no more ran";
  base::post_ui_job(base::EmitText{"e", "after the stop"});
  const int before = emits.load();
  start_ui_jobs(shell);
  base::post_ui_job(base::EmitText{"e", "fresh"});
  ASSERT_TRUE(testing::wait_until([&] { return emits.load() == before + 1; }));
  base::stop_ui_job_worker();
  EXPECT_EQ(emits.load(), before + 1) << "only the job posted to the fresh worker";
}

TEST(UiJobs, TheBoundShellStaysUntilItsOwnerLetsGoAndThenTheNextIsBound) {
  std::atomic<int> on_first{0}, on_next{0};
  const auto counting = [](std::atomic<int>& n) {
    return platform::ShellHooks{{}, [&n](std::string_view, std::string_view) -> Status {
                                  ++n;
                                  return {};
                                }};
  };
  HeadlessShell first(counting(on_first)), next(counting(on_next));
  OwnEventChannel channel;
  start_ui_jobs(first);
  start_ui_jobs(next);
  EXPECT_EQ(base::app_handle(), &first);
  base::release_ui_job_shell(next); // not the bound one: nothing changes
  EXPECT_EQ(base::app_handle(), &first);
  base::release_ui_job_shell(first);
  EXPECT_EQ(base::app_handle(), nullptr);
  start_ui_jobs(next);
  base::post_ui_job(base::EmitText{"e", "to the next shell"});
  ASSERT_TRUE(testing::wait_until([&] { return on_next.load() == 1; }));
  EXPECT_EQ(on_first.load(), 0);
}

// At exit the host and its shell go while the meter still posts: the worker must have let go
// of the shell by then, and a job already using it must have finished.
TEST(UiJobs, AReleasedShellIsNeverTouchedAgain) {
  std::atomic<int> emits{0};
  std::atomic<bool> in_emit{false}, released{false}, late{false};
  auto shell = std::make_unique<HeadlessShell>(
      platform::ShellHooks{{}, [&](std::string_view, std::string_view) -> Status {
                             in_emit = true;
                             if (released) late = true;
                             // A slow page connection: the release has to wait for it.
                             std::this_thread::sleep_for(std::chrono::milliseconds(200));
                             if (released) late = true;
                             ++emits;
                             return {};
                           }});
  OwnEventChannel channel;
  start_ui_jobs(*shell);
  base::post_ui_job(base::EmitText{"e", "first"});
  while (!in_emit)
    std::this_thread::yield();
  base::release_ui_job_shell();
  released = true;
  EXPECT_EQ(emits, 1) << "the release came back while the job still used the shell";
  shell.reset();
  for (int i = 0; i < 50; ++i)
    base::post_ui_job(base::EmitText{"e", "after"});
  // Time for the worker to reach the later jobs; any of them reaching the shell is late.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(late);
  EXPECT_EQ(emits, 1);
}

} // namespace
} // namespace qnvx::app
