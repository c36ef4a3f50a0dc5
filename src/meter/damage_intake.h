// damage_intake.h - decoded hits into the combat model.
#pragma once

#include "capture/damage_record.h"

namespace qnvx::meter {

class MeterStore;

// Takes one decoded hit into the statistics by target, actor and skill; counted in
// `records_seen` before the lock is taken. Never fails toward its caller.
void ingest_damage(MeterStore& store, const capture::DamageRecord& record);

} // namespace qnvx::meter
