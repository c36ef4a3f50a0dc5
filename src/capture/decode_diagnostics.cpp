#include "capture/decode_diagnostics.h"

#include "platform/services.h"

namespace qnvx::capture {

bool packet_dump_enabled() {
  int on = PACKET_DUMP_SWITCH.load(std::memory_order_relaxed);
  if (on < 0) {
    on = platform::env().get("QNVX_PACKET_DUMP") == "1" ? 1 : 0;
    PACKET_DUMP_SWITCH.store(on, std::memory_order_relaxed);
  }
  return on == 1;
}

void send_to_corpus(std::span<const std::uint8_t>) {}

void note_damage_failure(std::string_view, bool, DamageFailure reason,
                         std::span<const std::uint8_t>) {
  DAMAGE_FAILURES[static_cast<std::size_t>(reason)].fetch_add(1);
}

void note_damage_packet(std::string_view, std::uint64_t) {}
// Parsed messages are not noted by stream yet, so there is nothing to add up.
DamageFailureTotals damage_failure_totals() {
  return {};
}
void log_parse_stats() {}
void dump_failed_damage(std::span<const std::uint8_t>) {}

} // namespace qnvx::capture
