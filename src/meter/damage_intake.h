// damage_intake.h - decoded hits into the combat model.
#pragma once

#include <vector>

#include "capture/damage_record.h"

namespace qnvx::meter {

class MeterStore;

// Takes one decoded hit into the statistics by target, actor and skill; counted in
// `records_seen` before the lock is taken. Never fails toward its caller.
void ingest_damage(MeterStore& store, const capture::DamageRecord& record);
// Until the intake is built it keeps the records it received (at most 1,024 since the last
// take), so tests can read what reached the store.
std::vector<capture::DamageRecord> take_ingested_damage();

} // namespace qnvx::meter
