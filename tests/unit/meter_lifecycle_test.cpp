#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "history/history_store.h"
#include "meter/meter_lifecycle.h"
#include "meter/snapshot_calculator.h"
#include "meter_world.h"

namespace qnvx::meter {
namespace {

using testing::hit;
using testing::run_in_child;

void print_history(history::HistoryStore& store) {
  for (const history::HistoryRecord& r : history::list_history(store))
    std::printf("record %s target=%u total=%llu main=%s\n", r.id.c_str(), r.target_id,
                static_cast<unsigned long long>(r.total_damage),
                r.combat_infos.main_actor_name.value_or("none").c_str());
}

TEST(MeterLifecycle, AResetSavesAFightWithDamageAndClearsThePagesEvenWhileStopped) {
  // In a child: its events go out through the process-wide event channel (src/base).
  auto child = run_in_child([] {
    testing::MeterWorld w;
    MeterStore& store = w.store;
    hit(store, 5000, 1, 300);
    hit(store, 5000, 2, 100);
    hit(store, 5001, 1, 200);
    std::printf("fight\n");
    reset_meter(*w.engine, true);
    std::printf("%s", w.events().c_str());
    print_history(*w.engine->pve_history_store);
    std::printf("after: %s\n", compute_meter_snapshot(store) ? "a snapshot" : "no snapshot");
    std::printf("empty fight\n");
    reset_meter(*w.engine, true);
    std::printf("%s", w.events().c_str());
    std::printf("empty fight, pages left alone\n");
    reset_meter(*w.engine, false);
    std::printf("%s", w.events().c_str());
    std::printf("records=%zu\n", history::list_history(*w.engine->pve_history_store).size());
    return 0;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.output, "fight\n"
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
  // In a child: its events go out through the process-wide event channel (src/base).
  auto child = run_in_child([] {
    testing::MeterWorld w;
    MeterStore& store = w.store;
    const auto identity = [&] {
      return store.with_state([](const CombatState& s) {
        return std::to_string(s.main_actor_id.value_or(0)) + "/" +
               s.main_actor_name.value_or("none");
      });
    };
    hit(store, 5000, 10, 300);
    // The identification has already switched the store to the new character.
    store.with_state([](CombatState& s) {
      s.main_actor_id = 20;
      s.main_actor_name = "New";
    });
    std::printf("change\n");
    on_main_actor_changed(*w.engine, 20, "New", true, 10, std::string("Old"));
    std::printf("%s", w.events().c_str());
    print_history(*w.engine->pve_history_store);
    std::printf("identity=%s fight=%d\n", identity().c_str(), !!compute_meter_snapshot(store));

    std::printf("the same identity again\n");
    hit(store, 5000, 20, 50);
    on_main_actor_changed(*w.engine, 20, "New", true, 20, std::string("New"));
    std::printf("%s", w.events().c_str());

    std::printf("a new name with auto-reset off\n");
    store.with_state([](CombatState& s) { s.no_auto_reset = true; });
    on_main_actor_changed(*w.engine, 20, "Newer", true, 20, std::string("New"));
    std::printf("%s", w.events().c_str());
    std::printf("identity=%s fight=%d records=%zu\n", identity().c_str(),
                !!compute_meter_snapshot(store),
                history::list_history(*w.engine->pve_history_store).size());
    return 0;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.output, "change\n"
                          "meter-history-updated null\n"
                          "meter-snapshot total=0 target=null main=20/\"New\"\n"
                          "dps-main-actor-detected {\"actorId\":20,\"name\":\"New\"}\n"
                          "record 5000-1700000000000 target=5000 total=300 main=Old\n"
                          "identity=20/New fight=0\n"
                          "the same identity again\n"
                          "a new name with auto-reset off\n"
                          "dps-main-actor-detected {\"actorId\":20,\"name\":\"Newer\"}\n"
                          "identity=20/Newer fight=1 records=1\n");
}

TEST(MeterLifecycle, APvpWrapUpClearsThePvpSideAndTellsThePages) {
  // In a child: its events go out through the process-wide event channel (src/base).
  auto child = run_in_child([] {
    testing::MeterWorld w;
    MeterStore& store = w.store;
    hit(store, 5000, 1, 300);
    store.with_state([](CombatState& s) {
      s.pvp_opponents.insert(900, PvpOpponent{});
      s.last_pvp_ms = 1;
    });
    finish_pvp_session(*w.engine, 12'345);
    std::printf("%s", w.events().c_str());
    const bool pvp_left =
        store.with_state([](const CombatState& s) { return !s.pvp_opponents.empty(); });
    std::printf("pvp left=%d fight=%d\n", pvp_left, !!compute_meter_snapshot(store));
    return 0;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.output, "pvp-snapshot {\"mode\":true,\"players\":[]}\n"
                          "pvp-history-updated null\n"
                          "pvp left=0 fight=1\n");
}

} // namespace
} // namespace qnvx::meter
