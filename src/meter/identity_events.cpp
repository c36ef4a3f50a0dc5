#include "meter/identity_events.h"

#include "meter/main_actor.h"
#include "meter/meter_engine.h"

namespace qnvx::meter {

void on_main_actor_packet(std::uint32_t id, const std::string& name) {
  if (MeterStore* store = meter_engine_store()) (void)set_main_actor(*store, id, name);
}

} // namespace qnvx::meter
