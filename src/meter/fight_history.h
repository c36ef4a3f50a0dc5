// fight_history.h - the final snapshot of a PvE fight filed in the PvE history.
//
// Every target of the snapshot becomes one record, created now (wall-clock Unix ms): the id
// "<target>-<created_at>", the damage of every actor on the target, the target's entry of the
// header, the whole header, and the target's skill figures and rows.
#pragma once

#include "meter/snapshot_records.h"

namespace qnvx::history {
struct HistoryStore;
}

namespace qnvx::meter {

void append_fight_records(history::HistoryStore& store, MeterSnapshot snapshot);

} // namespace qnvx::meter
