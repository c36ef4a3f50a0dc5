// store_test.h - a combat store on a fake platform with debug mode on, the lines it logs, and
// the hits the damage intake would have recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "fake_platform.h"
#include "meter/combat_state.h"

namespace qnvx::testing {

// Debug lines land beside the fake executable, once each.
inline std::filesystem::path log_beside_executable(const FakePlatform& fake) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  base::DEBUG_MODE = true;
  return fake.paths.exe.parent_path() / "debug.log";
}

class StoreTest : public ::testing::Test {
protected:
  explicit StoreTest(meter::ReferenceTables reference = {})
      : store{meter::CombatState{}, std::move(reference)} {}

  FakePlatform fake;
  meter::MeterStore store;

  void SetUp() override { log_file_ = log_beside_executable(fake); }

  // Runs `work` on the store's state under its lock.
  template <class Work> decltype(auto) state(Work&& work) {
    return store.with_state(std::forward<Work>(work));
  }
  void TearDown() override { base::DEBUG_MODE = false; }

  // The lines logged since the last call, without their time stamps.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    const std::string all = read_file(log_file_);
    const std::string text = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      const std::size_t stamp = line.find("ms] ");
      out.push_back(stamp == std::string::npos ? line : line.substr(stamp + 4));
      at = end + 1;
    }
    return out;
  }

  double now_s() const { return static_cast<double>(fake.clock.wall_ms()) / 1000.0; }

private:
  std::filesystem::path log_file_;
  std::size_t seen_ = 0;
};

// Whether the line is among the lines, listing them when it is not.
inline ::testing::AssertionResult has_line(const std::vector<std::string>& lines,
                                           std::string_view line) {
  if (std::ranges::find(lines, line) != lines.end()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "no line \"" << line << "\" among:";
  for (const std::string& l : lines)
    failure << "\n  " << l;
  return failure;
}

// `actor` used `skill` on `target` at `at_s` (Unix seconds), as the damage intake records it.
inline void record_hit(meter::CombatState& s, std::uint32_t target, std::uint32_t actor,
                       std::uint32_t skill, double at_s) {
  s.target_skill_stats[target][actor][skill].counts += 1;
  s.target_hits[target].by_actor[actor].last_s = at_s;
}

} // namespace qnvx::testing
