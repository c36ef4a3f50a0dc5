#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "event_sink.h"
#include "fake_platform.h"
#include "meter/fight_reset.h"
#include "meter/meter_lifecycle.h"
#include "meter/meter_tick.h"
#include "meter_world.h"
#include "named_threads.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using namespace std::chrono_literals;
using testing::count_occurrences;
using testing::FakePlatform;
using testing::hit;
using testing::test_engine;

std::size_t tick_threads() {
  return testing::threads_named("meter-tick");
}

bool wait_for_tick_threads(std::size_t n) {
  return testing::wait_for_threads_named("meter-tick", n);
}

// Drives the one tick loop on the manual clock, a tick at a time.
struct TickDriver {
  platform::ManualClock& clock;
  std::size_t sleeps = 1; // the loop's first sleep

  void started() { expect(clock.wait_for_sleeps(sleeps)); }
  // Moves the clock by `by` (to the loop's wake-up by default) and waits for the tick's end.
  void tick(std::optional<std::chrono::nanoseconds> by = std::nullopt) {
    if (by) {
      clock.advance(*by);
    } else {
      expect(clock.run_to_next_wake());
    }
    expect(clock.wait_for_sleeps(++sleeps));
  }
  static void expect(bool ok) {
    if (!ok) throw std::runtime_error("the tick loop did not come back to sleep");
  }
};

// A world whose meter runs, its loop driven by the manual clock.
struct RunningMeter : testing::MeterWorld {
  TickDriver loop{fake.clock};
  RunningMeter() {
    start_meter(*engine);
    loop.started();
  }
};

TEST(MeterTick, HitsAfterAStartArePostedByTheNextTickAndNotAgainWhileTheTotalStands) {
  RunningMeter m;
  hit(m.store, 5000, 1, 300);
  m.loop.tick();
  std::string out = "first tick:\n" + m.events();
  for (int i = 0; i < 5; ++i)
    m.loop.tick();
  out += "five more:\n" + m.events();
  hit(m.store, 5000, 1, 50);
  m.loop.tick();
  out += "a hit:\n" + m.events();
  stop_meter(*m.engine); // wakes the loop's sleep: it ends without a tick
  out += fmt::format("stopped: {:d}\n", wait_for_tick_threads(0));
  EXPECT_EQ(out, "first tick:\n"
                 "pvp-snapshot {\"mode\":true,\"players\":[]}\n"
                 "meter-snapshot total=300 target=5000 main=null/null\n"
                 "five more:\n"
                 "a hit:\n"
                 "meter-snapshot total=350 target=5000 main=null/null\n"
                 "stopped: 1\n");
}

// Regression: a start within 100 ms of a stop found the earlier loop still
// asleep; waking, that loop saw the meter running again and ticked beside the new one.
TEST(MeterTick, AStopAndAStartWithinOneTickLeaveOneLoop) {
  RunningMeter m;
  hit(m.store, 5000, 1, 300);
  start_meter(*m.engine);
  std::string out = fmt::format(
      "started twice: loops={} fight kept={:d}\n", tick_threads(),
      m.engine->store->with_state([](const CombatState& s) { return !!s.combat_start; }));
  // The clock stands still: the stop wakes the loop's sleep, and the start waits for that
  // loop's end before it starts the next.
  stop_meter(*m.engine);
  start_meter(*m.engine);
  m.loop.sleeps = 2;
  m.loop.started();
  out += fmt::format("stopped and started: loops={}\n", tick_threads());
  m.loop.tick();
  out += fmt::format("a tick later: one loop={:d}\n", wait_for_tick_threads(1));
  for (int i = 0; i < 3; ++i)
    m.loop.tick();
  out += fmt::format("sleeps={}\n", m.fake.clock.sleeps().size());
  EXPECT_EQ(out, "started twice: loops=1 fight kept=1\n"
                 "stopped and started: loops=1\n"
                 "a tick later: one loop=1\n"
                 "sleeps=6\n");
}

// A manual clock whose wall clock fails on demand.
class FailingClock final : public platform::Clock {
public:
  platform::ManualClock manual;

  void fail_once() { failures_ = 1; }

  std::chrono::nanoseconds monotonic() const override { return manual.monotonic(); }
  std::uint64_t wall_ms() const override {
    if (failures_.exchange(0) != 0) throw std::runtime_error("the wall clock failed");
    return manual.wall_ms();
  }
  std::int64_t performance_counter() const override { return manual.performance_counter(); }
  std::int64_t performance_frequency() const override { return manual.performance_frequency(); }
  void sleep_for(std::chrono::nanoseconds d) const override { manual.sleep_for(d); }
  bool sleep_unless_stopped(std::chrono::nanoseconds d, platform::Stop stop) const override {
    return manual.sleep_unless_stopped(d, std::move(stop));
  }

private:
  mutable std::atomic<int> failures_{0};
};

// Regression: an exception outside the snapshot ended the tick thread, and the
// meter stood still while it read as running.
TEST(MeterTick, AFailingTickIsWrittenToTheCrashLogAndTheLoopGoesOn) {
  FailingClock clock; // outlives the world's tick loop
  testing::MeterWorld w;
  platform::install({.clock = &clock}); // the world's platform puts back the clock before it
  std::filesystem::create_directories(base::config_dir());
  TickDriver loop{clock.manual};
  start_meter(*w.engine);
  loop.started();
  hit(w.store, 5000, 1, 300);
  clock.fail_once();
  loop.tick();
  EXPECT_EQ(w.events(), "") << "the failed tick posts nothing";
  loop.tick();
  EXPECT_EQ(w.sink.take().size(), 2u) << "the next tick posts";
  clock.fail_once();
  loop.tick(); // within 30 s of the first block: counted only
  clock.fail_once();
  loop.tick(30s);
  const std::string log = testing::read_file(base::config_dir() / "crash.log");
  EXPECT_EQ(
      fmt::format("blocks={} tick={} what={} left out={} loops={}",
                  count_occurrences(log, "===== PANIC"),
                  count_occurrences(log, "thread: meter-tick\n"),
                  count_occurrences(log, "what:   the wall clock failed\n"),
                  count_occurrences(log, "[METER] 1 more failed ticks since the last block\n"),
                  tick_threads()),
      "blocks=2 tick=2 what=2 left out=1 loops=1")
      << log;
}

// Regression: after a reset the tick compared the next fight's total with the
// last total posted before the reset, so an equal total left the pages empty.
TEST(MeterTick, TheFirstSnapshotAfterAResetOrAClearedPageIsPostedWhateverItsTotal) {
  testing::MeterWorld w;
  MeterStore& store = w.store;
  TickState state = new_tick_state(*w.engine);
  std::string out;
  const auto step = [&](const char* what) {
    run_tick(*w.engine, state);
    out += std::string(what) + ":\n" + w.events();
  };
  hit(store, 5000, 1, 300);
  run_tick(*w.engine, state);
  (void)w.sink.take();
  step("the total stands");
  reset_meter(*w.engine, true);
  hit(store, 5000, 1, 300);
  step("reset, the same total");
  reset_meter(*w.engine, false);
  hit(store, 5000, 1, 300);
  step("reset without clearing the pages, the same total");
  emit_empty_snapshot(*w.engine);
  step("pages cleared, the fight goes on");
  const std::string fight = "meter-snapshot total=300 target=5000 main=null/null\n";
  const std::string cleared = "meter-snapshot total=0 target=null main=null/null\n";
  EXPECT_EQ(out, "the total stands:\n"
                 "reset, the same total:\n"
                 "meter-history-updated null\n" +
                     cleared + fight +
                     "reset without clearing the pages, the same total:\n"
                     "meter-history-updated null\n" +
                     fight + "pages cleared, the fight goes on:\n" + cleared + fight);
}

TEST(MeterTick, TheMinuteStateIsPostedOnlyWhenItChanges) {
  testing::MeterWorld w;
  MeterStore& store = w.store;
  TickState state = new_tick_state(*w.engine);
  std::string out;
  const auto step = [&](const char* what, std::chrono::milliseconds by = 0ms) {
    w.fake.clock.advance(by);
    run_tick(*w.engine, state);
    out += std::string(what) + ":";
    for (const auto& e : w.sink.take())
      if (e.name == "meter-minute-state") out += " " + e.payload;
    out += "\n";
  };
  const std::uint64_t now_ms = w.fake.clock.wall_ms();
  step("idle");
  store.with_state([&](CombatState& s) { s.minute_armed_at_ms = now_ms; });
  step("armed");
  step("armed still");
  store.with_state([&](CombatState& s) {
    s.minute_armed_at_ms.reset();
    s.minute_deadline_ms = now_ms + 60'000;
  });
  step("first hit");
  step("a second on", 1000ms);
  step("at the deadline", 59'000ms);
  store.with_state([&](CombatState& s) { s.minute_deadline_ms.reset(); });
  step("cancelled");
  store.with_state([&](CombatState& s) { s.minute_armed_at_ms = now_ms + 60'000; });
  step("armed again");
  step("no hit for 299.9 s", 299'900ms);
  step("no hit for 300 s", 100ms);
  EXPECT_EQ(out, "idle:\n"
                 "armed: {\"remainMs\":0,\"state\":\"armed\",\"windowMs\":60000}\n"
                 "armed still:\n"
                 "first hit: {\"remainMs\":60000,\"state\":\"run\",\"windowMs\":60000}\n"
                 "a second on:\n"
                 "at the deadline: {\"remainMs\":0,\"state\":\"done\",\"windowMs\":60000}\n"
                 "cancelled: {\"remainMs\":0,\"state\":\"idle\",\"windowMs\":60000}\n"
                 "armed again: {\"remainMs\":0,\"state\":\"armed\",\"windowMs\":60000}\n"
                 "no hit for 299.9 s:\n"
                 "no hit for 300 s: {\"remainMs\":0,\"state\":\"idle\",\"windowMs\":60000}\n");
}

TEST(MeterTick, APvpWrapUpIsAskedForOnceAfterTenIdleSeconds) {
  testing::MeterWorld w;
  const ScopedMeterEngine none(nullptr);
  const auto log = testing::log_beside_executable(w.fake);
  base::DEBUG_MODE = false; // the wrap-up lines are written in every mode
  const auto step = [&](MeterEngine& engine, TickState& state, std::chrono::milliseconds by) {
    w.fake.clock.advance(by);
    run_tick(engine, state);
  };
  const auto open_pvp = [&](MeterStore& store) {
    store.with_state([&](CombatState& s) {
      s.pvp_opponents.insert(900, PvpOpponent{});
      s.last_pvp_ms = w.fake.clock.wall_ms();
    });
  };
  const auto wrap_ups = [&] {
    return count_occurrences(testing::read_file(log), "[PVP-IDLE] 停手");
  };
  // Without a published engine the wrap-up job changes nothing, so the PvP side stays.
  MeterEngine& engine = *w.engine;
  TickState state = new_tick_state(engine);
  open_pvp(*engine.store);
  step(engine, state, 9'900ms);
  EXPECT_EQ(wrap_ups(), 0u) << "at 9.9 s";
  for (int i = 0; i < 3; ++i)
    step(engine, state, 100ms);
  EXPECT_EQ(wrap_ups(), 1u) << "at 10 s and on";
  reset_pvp_state(*engine.store);
  step(engine, state, 100ms);
  open_pvp(*engine.store);
  step(engine, state, 10'000ms);
  EXPECT_EQ(wrap_ups(), 2u) << "cleared, then idle again";
  (void)w.sink.take();

  // Through the event channel the published engine wraps the session up.
  testing::PublishedEngine published;
  TickState published_state = new_tick_state(*published.engine);
  open_pvp(published.store);
  step(*published.engine, published_state, 10'000ms);
  // The worker posts the wrap-up's events itself, maybe behind the first look's marker,
  // and beside the tick's own: their order is not the rule, so they are compared sorted.
  std::vector<std::string> lines;
  for (const std::string& look : {w.events(), w.events()})
    for (std::size_t at = 0, end; (end = look.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(look.substr(at, end + 1 - at));
  std::ranges::sort(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"pvp-history-updated null\n",
                                             "pvp-snapshot {\"mode\":true,\"players\":[]}\n",
                                             "pvp-snapshot {\"mode\":true,\"players\":[]}\n"}));
  step(*published.engine, published_state, 10'000ms);
  EXPECT_EQ(w.sink.take().size(), 0u) << "then nothing";
  const std::string logged = testing::read_file(log);
  EXPECT_NE(
      logged.find("[PVP-IDLE] 停手 10.0s（阈值 10s）→ 自动收尾：落盘战报 + 清空 PVP（PVE 不动）\n"),
      std::string::npos)
      << logged;
  EXPECT_NE(logged.find("[PVP-IDLE] 收尾完成 idle=10.0s（战报已落盘、PVP 已清空，PVE 未动）\n"),
            std::string::npos)
      << logged;
}

TEST(MeterTick, ANonEmptyPvpListIsPostedOnChangeAndEverySecondAnEmptyOneOnce) {
  struct Step {
    const char* what;
    std::size_t entries;
    std::uint64_t hash;
    std::uint64_t at_ms;
    bool due;
  };
  const Step steps[] = {
      {"the first, empty", 0, 1, 0, true},
      {"still empty", 0, 1, 100, false},
      {"one opponent", 1, 2, 200, true},
      {"unchanged", 1, 2, 900, false},
      {"unchanged, a second on", 1, 2, 1000, true},
      {"unchanged, within the new second", 1, 2, 1900, false},
      {"changed within it", 1, 3, 1950, true},
      {"the beat is kept", 1, 3, 2000, true},
      {"empty again", 0, 4, 2100, true},
      {"empty still, seconds on", 0, 4, 9000, false},
  };
  FakePlatform fake;
  auto engine = test_engine();
  TickState state = new_tick_state(*engine);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const bool due = pvp_list_due(state, step.entries, step.hash, step.at_ms);
    EXPECT_EQ(due, step.due);
    if (due) state.last_pvp_hash = step.hash;
  }
}

TEST(MeterTick, ThePvpFingerprintIsSipHash13OfTheFiguresThatChange) {
  const PvpPlayerEntry first{42, "Bee", "ranger", 500, 1000, 300, 1200, {{1001, 5000}}, false};
  const PvpPlayerEntry second{
      7, "#7", std::nullopt, 0, 0, 50, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, true};
  // From an independent SipHash-1-3 over the same little-endian bytes.
  EXPECT_EQ(hash_pvp_list({}), 0xbd60acb658c79e45u);
  EXPECT_EQ(hash_pvp_list({first}), 0x09260742e52721d9u);
  EXPECT_EQ(hash_pvp_list({first, second}), 0x63b9055fa656f26cu);

  struct Change {
    const char* what;
    void (*apply)(PvpPlayerEntry&);
    bool counts;
  };
  const Change changes[] = {
      {"name", [](PvpPlayerEntry& e) { e.name = "Wasp"; }, false},
      {"job", [](PvpPlayerEntry& e) { e.job = "cleric"; }, false},
      {"current target", [](PvpPlayerEntry& e) { e.current_target = false; }, false},
      {"fifth buff", [](PvpPlayerEntry& e) { e.buffs[4].remain_ms = 9; }, false},
      {"hit points", [](PvpPlayerEntry& e) { e.hp = 1; }, true},
      {"damage taken", [](PvpPlayerEntry& e) { e.taken = 51; }, true},
      {"fourth buff's time", [](PvpPlayerEntry& e) { e.buffs[3].remain_ms = 9; }, true},
      {"a sixth buff",
       [](PvpPlayerEntry& e) {
         e.buffs.push_back({6, 6});
       },
       true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    PvpPlayerEntry changed = second;
    c.apply(changed);
    EXPECT_EQ(hash_pvp_list({first, changed}) != hash_pvp_list({first, second}), c.counts);
  }
}

} // namespace
} // namespace qnvx::meter
