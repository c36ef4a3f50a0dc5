#include "meter/meter_simulator.h"

namespace qnvx::meter {

void start_meter_simulator(const std::shared_ptr<MeterStore>&) {}
void spawn_pvp_sim_injection(const std::shared_ptr<MeterStore>&) {}

} // namespace qnvx::meter
