#include "meter/damage_intake.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// Until the intake is built a hit is only counted, which is what capture health reads.
void ingest_damage(MeterStore& store, const capture::DamageRecord&) {
  ++store.records_seen;
}

} // namespace qnvx::meter
