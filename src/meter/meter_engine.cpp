#include "meter/meter_engine.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "app/seams.h"
#include "meter/combat_state.h"
#include "meter/reference_data.h"

namespace qnvx::meter {

struct MeterEngine {
  std::shared_ptr<MeterStore> store;
  std::atomic<bool> running{false};
};

namespace {

std::atomic<MeterEngine*> engine_cell{nullptr}; // METER_ENGINE, never freed once set
std::once_flag engine_once;

} // namespace

MeterEngine* meter_engine() {
  return engine_cell.load(std::memory_order_acquire);
}
void init_meter_engine() {
  app::note_seam("init_meter_engine");
  std::call_once(engine_once, [] {
    engine_cell.store(new MeterEngine{new_meter_store()}, std::memory_order_release);
  });
}
MeterStore& meter_store(MeterEngine& engine) {
  return *engine.store;
}
void on_main_actor_packet(std::uint32_t, const std::string&) {}
void on_main_actor_profile(std::uint32_t, bool, std::uint8_t, std::uint16_t) {}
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
