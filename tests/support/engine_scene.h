// engine_scene.h - the key engine on fresh settings, for one test: its events through the event
// channel of a headless shell of its own, its threads asleep on the manual clock, the keys it
// sends recorded with the clock's time, and its debug lines beside the executable.
//
// The clock moves only when the test moves it: run_until() takes it from wake-up to wake-up,
// so a repeat or a playback runs its timeline step by step with no real waiting.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/ui_job_performer.h"
#include "base/debug_log.h"
#include "emitted_events.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "fresh_key_output.h"
#include "input/key_names.h"
#include "log_tail.h"
#include "named_threads.h"
#include "own_event_channel.h"
#include "platform/headless_shell.h"
#include "run_command.h"

namespace qnvx::testing {

// One key event sent, at the manual clock's time.
struct SentKey {
  std::string key; // the name of its scan code, "U+" and the unit of a Unicode event (U+D83D);
                   // "?" for other records
  bool down = false;
  std::uint64_t ms = 0;
};

// The key output of the scene: every record taken, with the time it was sent.
class TimedKeyOutput final : public platform::KeyOutput {
public:
  explicit TimedKeyOutput(const platform::Clock& clock) : clock_(clock) {}

  Status send(const platform::InputRecord& record) override {
    SentKey sent{"?", false, clock_.monotonic_ms()};
    if (const auto* key = std::get_if<platform::KeyboardInput>(&record)) {
      sent.down = (key->flags & platform::kKeyUp) == 0;
      if (key->flags & platform::kKeyUnicode) {
        sent.key = fmt::format("U+{:04X}", key->scan_code);
      } else {
        const auto rows = input::key_table();
        const auto row = std::ranges::find(rows, key->scan_code, &input::KeyRow::scan_code);
        if (row != rows.end()) sent.key = row->name;
      }
    }
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(sent));
    return {};
  }

  std::vector<SentKey> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // The first `count` events as "F:D@0 F:U@25 ..." (fewer when fewer were sent).
  std::string timeline(std::size_t count) const {
    std::string text;
    const std::vector<SentKey> all = sent();
    for (std::size_t i = 0; i < std::min(count, all.size()); ++i) {
      if (!text.empty()) text += ' ';
      text += all[i].key + (all[i].down ? ":D@" : ":U@") + std::to_string(all[i].ms);
    }
    return text;
  }
  // The times at which `key` went down or up.
  std::vector<std::uint64_t> times(std::string_view key, bool down) const {
    std::vector<std::uint64_t> at;
    for (const SentKey& sent : sent())
      if (sent.key == key && sent.down == down) at.push_back(sent.ms);
    return at;
  }
  std::size_t presses(std::string_view key) const { return times(key, true).size(); }

private:
  const platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<SentKey> sent_;
};

struct EngineScene {
  using Events = std::vector<std::string>;

  FakePlatform fake;
  FreshAppState fresh;
  FreshKeyOutput fresh_output;
  TimedKeyOutput output{fake.clock};
  platform::Services faked_output = platform::install({.key_output = &output});
  platform::HeadlessShell shell{{}};
  OwnEventChannel channel;
  LogTail log = LogTail::beside_executable(fake);

  EngineScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    app::start_ui_jobs(shell);
    app::UI_LANGUAGE = 0;
  }
  // Every worker has ended, every normal stop's thread too, and every job has run, before the
  // state, the shell and the fakes go.
  ~EngineScene() {
    engine().phase = input::EnginePhase::idle;
    EXPECT_TRUE(run_until([] {
      return threads_named("key-repeat") + threads_named("seq-player") == 0;
    })) << "workers left";
    settle();
    (void)events();
    app::UI_LANGUAGE = 0;
    platform::install(faked_output);
  }
  EngineScene(const EngineScene&) = delete;
  EngineScene& operator=(const EngineScene&) = delete;

  input::EngineState& engine() { return app::app_state().engine; }
  input::KeySlot& current_key() { return app::app_state().current_key; }
  // Debug mode on, over the fresh state (whose making reads it from the settings).
  void debug_mode() {
    (void)app::app_state();
    base::DEBUG_MODE = true;
  }
  // The active profile changed as `change` changes it, with the generation raised.
  void change_profile(const std::function<void(base::Profile&)>& change) {
    app::change_settings([&](base::AppConfig& c) { change(base::active_profile(c)); });
  }
  void give_keys(std::vector<base::SkillSequenceConfig> sequences = {}) {
    change_profile([&](base::Profile& p) {
      p.keys = {{.key = "Q"}};
      p.sequences = std::move(sequences);
    });
  }
  web_host::Reply command(std::string_view name) {
    return run_command(name, web_host::Json::object(), shell);
  }
  // The events since the last look, as "event payload".
  Events events() {
    Events all = emitted_events(shell);
    Events fresh_ones(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh_ones;
  }
  // Moves the clock from wake-up to wake-up until `done` holds; false when it still does not
  // after 30 s of real time.
  bool run_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      (void)fake.clock.run_to_next_wake(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Moves the clock wake-up by wake-up until it reads at least `ms`.
  bool run_to(std::uint64_t ms) {
    return run_until([&] { return fake.clock.monotonic_ms() >= ms; });
  }
  bool worker_ended(std::string_view thread) {
    return run_until([&] { return threads_named(thread) == 0; });
  }
  // Every normal stop's idle step has slept its second out and its thread has ended.
  void settle() {
    const Events all = emitted_events(shell);
    const auto stops =
        static_cast<std::size_t>(std::ranges::count(all, R"(phase-changed "stopping")"));
    ASSERT_TRUE(fake.clock.wait_for_sleeps(stops));
    fake.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(wait_for_threads_named("engine-settle", 0));
  }

private:
  std::size_t seen_ = 0;
};

} // namespace qnvx::testing
