#include "capture/decode_diagnostics.h"

namespace qnvx::capture {

// The damage parser does not note its messages by stream yet, so there is nothing to add up.
DamageFailureTotals damage_failure_totals() {
  return {};
}

} // namespace qnvx::capture
