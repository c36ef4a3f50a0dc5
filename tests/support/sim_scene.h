// sim_scene.h - the meter simulator on a fake platform: a published engine, its store and
// the debug lines it logs; and the replay dataset's hit lines.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "debug_mode.h"
#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "meter/meter_simulator.h"
#include "meter_world.h"
#include "store_test.h"
#include "wait_until.h"

namespace qnvx::testing {

// A line of the replay dataset: a hit of the simulated character on `target`.
inline std::string hit_line(double ts, std::uint32_t target, std::uint64_t damage = 100) {
  return fmt::format(R"({{"ts":{},"target_id":{},"skill_code":11010000,"ori_skill_code":11010230,)"
                     R"("damage":{},"multi_hit_count":0,"multi_hit_damage":0}})",
                     ts, target, damage);
}

// A fresh published engine with the built-in reference tables, debug mode on, and the
// simulator switched on at the speed given; the dataset, when given, is a file of these lines.
struct SimScene {
  FakePlatform fake;
  std::filesystem::path log = log_beside_executable(fake);
  DebugModeOn debug; // the demos read the settings: no first use may switch it off
  PublishedEngine published;
  meter::MeterEngine* engine = published.engine.get();

  SimScene() = default;
  SimScene(const SimScene&) = delete;
  SimScene& operator=(const SimScene&) = delete;

  void start(const char* speed, const std::vector<std::string>& dataset,
             std::initializer_list<const char*> switches = {}) {
    fake.env.set("QNVX_METER_SIM", speed);
    for (const char* name : switches)
      fake.env.set(name, "1");
    if (!dataset.empty()) {
      const auto path = fake.dir.path() / "replay.jsonl";
      std::ofstream out(path, std::ios::binary);
      for (const std::string& line : dataset)
        out << line << "\n";
      fake.env.set("QNVX_METER_SIM_DATASET", path.string());
    }
    meter::start_meter_simulator(*engine);
  }
  meter::MeterStore& store() { return *engine->store; }
  std::uint64_t records() { return store().records_seen.load(); }
  // The replay's hits: those of the simulated character (the buff and PvP demo's players
  // hit too).
  std::uint32_t replay_hits(std::uint32_t target = 10) {
    return store().with_state([&](const meter::CombatState& s) {
      std::uint32_t n = 0;
      if (const auto t = s.target_skill_stats.find(target); t != s.target_skill_stats.end())
        if (const auto a = t->second.find(meter::kSimMainActorId); a != t->second.end())
          for (const auto& [key, stats] : a->second)
            n += stats.counts;
      return n;
    });
  }
  bool slept(std::chrono::nanoseconds duration) {
    return std::ranges::count(fake.clock.sleeps(), duration) > 0;
  }
  std::string main_actor() {
    return store().with_state([](const meter::CombatState& s) {
      return fmt::format("{}/{}", s.main_actor_id.value_or(0), s.main_actor_name.value_or(""));
    });
  }
  std::size_t log_count(std::string_view line) { return count_occurrences(read_file(log), line); }
  bool logged(std::string_view line) {
    return wait_until([&] { return log_count(line) > 0; });
  }
};

} // namespace qnvx::testing
