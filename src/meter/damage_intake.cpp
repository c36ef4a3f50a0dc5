#include "meter/damage_intake.h"

#include "app/seam_record.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

app::SeamRecord<capture::DamageRecord>& ingested() {
  static app::SeamRecord<capture::DamageRecord> record(1024);
  return record;
}

} // namespace

// Until the intake is built a hit is only counted, which is what capture health reads.
void ingest_damage(MeterStore& store, const capture::DamageRecord& record) {
  ++store.records_seen;
  ingested().add([&] { return record; });
}

std::vector<capture::DamageRecord> take_ingested_damage() {
  return ingested().take();
}

} // namespace qnvx::meter
