#include "meter/meter_engine.h"

#include "app/seams.h"

namespace qnvx::meter {

// Until the meter is built no engine exists, so the calls that need one never come.
struct MeterEngine {};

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
bool meter_running(const MeterEngine&) {
  return false;
}
std::uint64_t damage_records_seen(const MeterEngine&) {
  return 0;
}
std::vector<AetherRecord> list_aether_records(MeterEngine&) {
  return {};
}

} // namespace qnvx::meter
