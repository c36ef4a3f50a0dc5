#include "sense/sense_intake.h"

namespace qnvx::sense {

namespace intake_detail {
base::SeamRecord<std::vector<std::uint8_t>> packets(256);
base::SeamRecord<CooldownHit> cooldown_hits(1024);
} // namespace intake_detail

std::vector<std::vector<std::uint8_t>> take_sense_packets() {
  return intake_detail::packets.take();
}

std::vector<CooldownHit> take_cooldown_hits() {
  return intake_detail::cooldown_hits.take();
}

} // namespace qnvx::sense
