#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "history/history_store.h"
#include "log_tail.h"
#include "meter/meter_lifecycle.h"
#include "meter/snapshot_calculator.h"
#include "meter_world.h"

namespace qnvx::meter {
namespace {

using testing::hit;

// The lines of `log` that hold `part`, each without its time stamp.
std::string lines_of(const std::string& log, std::string_view part) {
  std::string out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find("[METER] ");
        at != std::string::npos && line.find(part) != std::string::npos)
      out += line.substr(at) + "\n";
  return out;
}

// The stored fights, one line each.
std::string history_lines(history::HistoryStore& store) {
  std::string out;
  for (const history::HistoryRecord& r : history::list_history(store))
    out += fmt::format("record {} target={} total={} main={}\n", r.id, r.target_id, r.total_damage,
                       r.combat_infos.main_actor_name.value_or("none"));
  return out;
}

TEST(MeterLifecycle, AResetSavesAFightWithDamageAndClearsThePagesEvenWhileStopped) {
  testing::MeterWorld w;
  MeterStore& store = w.store;
  hit(store, 5000, 1, 300);
  hit(store, 5000, 2, 100);
  hit(store, 5001, 1, 200);
  std::string out = "fight\n";
  reset_meter(*w.engine, true);
  out += w.events();
  out += history_lines(*w.engine->pve_history_store);
  out += fmt::format("after: {}\n", compute_meter_snapshot(store) ? "a snapshot" : "no snapshot");
  out += "empty fight\n";
  reset_meter(*w.engine, true);
  out += w.events();
  out += "empty fight, pages left alone\n";
  reset_meter(*w.engine, false);
  out += w.events();
  out += fmt::format("records={}\n", history::list_history(*w.engine->pve_history_store).size());
  EXPECT_EQ(out, "fight\n"
                 "meter-history-updated null\n"
                 "meter-snapshot total=0 target=null main=null/null\n"
                 "record 5000-1700000000000 target=5000 total=400 main=none\n"
                 "record 5001-1700000000000 target=5001 total=200 main=none\n"
                 "after: no snapshot\n"
                 "empty fight\n"
                 "meter-snapshot total=0 target=null main=null/null\n"
                 "empty fight, pages left alone\n"
                 "records=2\n");
}

TEST(MeterLifecycle, ACharacterChangeFilesTheFightUnderThePreviousCharacter) {
  testing::MeterWorld w;
  MeterStore& store = w.store;
  std::filesystem::create_directories(w.fake.paths.exe.parent_path());
  testing::LogTail log = testing::LogTail::beside_executable(w.fake);
  base::DEBUG_MODE = true;
  const auto identity = [&] {
    return store.with_state([](const CombatState& s) {
      return std::to_string(s.main_actor_id.value_or(0)) + "/" + s.main_actor_name.value_or("none");
    });
  };
  hit(store, 5000, 10, 300);
  // The identification has already switched the store to the new character.
  store.with_state([](CombatState& s) {
    s.main_actor_id = 20;
    s.main_actor_name = "New";
  });
  std::string out = "change\n";
  on_main_actor_changed(*w.engine, 20, "New", true, 10, std::string("Old"));
  out += w.events();
  out += history_lines(*w.engine->pve_history_store);
  out += fmt::format("identity={} fight={:d}\n", identity(), !!compute_meter_snapshot(store));

  out += "the same identity again\n";
  hit(store, 5000, 20, 50);
  on_main_actor_changed(*w.engine, 20, "New", true, 20, std::string("New"));
  out += w.events();
  out += lines_of(log.read(), "on_main_actor_changed");

  out += "a new name with auto-reset off\n";
  store.with_state([](CombatState& s) { s.no_auto_reset = true; });
  on_main_actor_changed(*w.engine, 20, "Newer", true, 20, std::string("New"));
  base::DEBUG_MODE = false;
  out += w.events();
  out += lines_of(log.read(), "on_main_actor_changed");
  out += fmt::format("identity={} fight={:d} records={}\n", identity(),
                     !!compute_meter_snapshot(store),
                     history::list_history(*w.engine->pve_history_store).size());
  EXPECT_EQ(out, "change\n"
                 "meter-history-updated null\n"
                 "meter-snapshot total=0 target=null main=20/\"New\"\n"
                 "dps-main-actor-detected {\"actorId\":20,\"name\":\"New\"}\n"
                 "record 5000-1700000000000 target=5000 total=300 main=Old\n"
                 "identity=20/New fight=0\n"
                 "the same identity again\n"
                 "[METER] on_main_actor_changed: duplicate identity (id=20 name=New) -> no-op\n"
                 "a new name with auto-reset off\n"
                 "dps-main-actor-detected {\"actorId\":20,\"name\":\"Newer\"}\n"
                 "[METER] on_main_actor_changed: auto-reset disabled by user setting (id=20 "
                 "name=Newer) -> identity only, NO reset\n"
                 "identity=20/Newer fight=1 records=1\n");
}

TEST(MeterLifecycle, APvpWrapUpClearsThePvpSideAndTellsThePages) {
  testing::MeterWorld w;
  MeterStore& store = w.store;
  hit(store, 5000, 1, 300);
  store.with_state([](CombatState& s) {
    s.pvp_opponents.insert(900, PvpOpponent{});
    s.last_pvp_ms = 1;
  });
  finish_pvp_session(*w.engine, 12'345);
  std::string out = w.events();
  const bool pvp_left =
      store.with_state([](const CombatState& s) { return !s.pvp_opponents.empty(); });
  out += fmt::format("pvp left={:d} fight={:d}\n", pvp_left, !!compute_meter_snapshot(store));
  EXPECT_EQ(out, "pvp-snapshot {\"mode\":true,\"players\":[]}\n"
                 "pvp-history-updated null\n"
                 "pvp left=0 fight=1\n");
}

} // namespace
} // namespace qnvx::meter
