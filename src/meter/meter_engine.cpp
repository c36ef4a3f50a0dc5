#include "meter/meter_engine.h"

#include <atomic>
#include <memory>

#include "app/seams.h"
#include "meter/combat_state.h"

namespace qnvx::meter {

// Until the meter service is built no engine exists, so the calls that need one never come.
struct MeterEngine {
  std::shared_ptr<MeterStore> store;
  std::atomic<bool> running{false};
};

MeterEngine* meter_engine() {
  return nullptr;
}
void init_meter_engine() {
  app::note_seam("init_meter_engine");
}
void on_main_actor_changed(MeterEngine&, std::uint32_t, const std::string&, bool, std::uint32_t,
                           const std::optional<std::string>&) {}
void reset_meter(MeterEngine&, bool) {}
void finish_pvp_session(MeterEngine&, std::uint64_t) {}
bool meter_running(const MeterEngine& engine) {
  return engine.running;
}
std::uint64_t damage_records_seen(const MeterEngine& engine) {
  return engine.store->records_seen;
}
std::vector<AetherObservation> list_aether_records(MeterEngine& engine) {
  return list_aether_records(*engine.store);
}

} // namespace qnvx::meter
