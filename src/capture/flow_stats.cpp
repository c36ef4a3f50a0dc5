#include "capture/flow_stats.h"

namespace qnvx::capture {

// The dispatch does not count messages yet, so no stream has counters.
FlowDamageLeaders flow_damage_leaders() {
  return {};
}

} // namespace qnvx::capture
