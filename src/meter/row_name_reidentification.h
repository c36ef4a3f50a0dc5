// row_name_reidentification.h - the main actor found again through the shown target's rows.
//
// When the main actor's id stops appearing among the rows the calculator shows, two
// consecutive runs decide what follows: a row that carries the main actor's exact nickname
// (the highest shown) becomes the main actor, and the capture store follows under the
// identity generation read before; with no such row the store's self-recovery is asked
// (main_actor.h). Both are silent: no meter reset. A run in which the main actor's row is
// there, or no main actor is known, starts both counts again; a run without a shown target
// leaves them as they are.
//
// The two counts (ROW_NAME_STREAK, MAIN_MISSING_STREAK) belong to the store
// (CalculatorCarry, combat_state.h) and are shared by every thread that runs the calculator on
// it; two runs at the same moment may both count, so an adoption can come within one tick.
#pragma once

#include <vector>

#include "meter/snapshot_records.h"

namespace qnvx::meter {

class MeterStore;

// One run's check, over the shown target's filtered rows before the row cap, largest first.
void reidentify_main_actor_from_rows(MeterStore& store,
                                     const std::vector<PlayerOverviewStat>& rows);
void reset_row_name_streaks(MeterStore& store);

} // namespace qnvx::meter
