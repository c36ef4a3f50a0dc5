#include "meter/row_name_reidentification.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "capture/capture_store.h"
#include "meter/combat_state.h"
#include "meter/main_actor.h"

namespace qnvx::meter {
namespace {

using base::debug_form;
using base::debug_log;
using base::DEBUG_MODE;

void adopt_row(MeterStore& store, std::uint32_t old_id, std::uint32_t new_id,
               const std::string& name, std::uint32_t streak) {
  const auto generation = capture::capture_main_actor_generation();
  (void)set_main_actor(store, new_id, name);
  if (DEBUG_MODE)
    debug_log("[METER] row-name re-identification: main {}({}) -> {} (snapshot, silent, "
              "streak={})",
              debug_form(std::optional(old_id)), name, new_id, streak);
  if (generation &&
      capture::capture_sync_inferred_main(new_id, name, old_id, *generation, "row-name") &&
      DEBUG_MODE)
    debug_log("[METER] row-name re-identification → direction store synced to {} (gen={})", new_id,
              debug_form(generation));
}

} // namespace

void reidentify_main_actor_from_rows(MeterStore& store,
                                     const std::vector<PlayerOverviewStat>& rows) {
  const auto main_id = store.with_state([](const CombatState& s) { return s.main_actor_id; });
  if (!main_id ||
      std::ranges::any_of(rows, [&](const auto& row) { return row.actor_id == *main_id; }))
    return reset_row_name_streaks(store);
  const auto name = store.with_state([](const CombatState& s) { return s.main_actor_name; });
  const auto carrier = name && !name->empty()
                           ? std::ranges::find(rows, *name, &PlayerOverviewStat::actor_name)
                           : rows.end();
  CalculatorCarry& carry = store.calculator_carry;
  if (carrier != rows.end()) {
    carry.main_missing_streak.store(0);
    const std::uint32_t streak = carry.row_name_streak.fetch_add(1) + 1;
    if (streak < 2) return;
    carry.row_name_streak.store(0);
    return adopt_row(store, *main_id, carrier->actor_id, *name, streak);
  }
  carry.row_name_streak.store(0);
  if (carry.main_missing_streak.fetch_add(1) + 1 < 2) return;
  carry.main_missing_streak.store(0);
  (void)recover_main_actor_identity(store);
}

void reset_row_name_streaks(MeterStore& store) {
  store.calculator_carry.row_name_streak.store(0);
  store.calculator_carry.main_missing_streak.store(0);
}

} // namespace qnvx::meter
