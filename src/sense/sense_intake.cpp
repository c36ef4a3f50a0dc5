#include "sense/sense_intake.h"

#include "base/seam_record.h"

namespace qnvx::sense {
namespace {

base::SeamRecord<std::vector<std::uint8_t>>& packets() {
  static base::SeamRecord<std::vector<std::uint8_t>> record(256);
  return record;
}

base::SeamRecord<CooldownHit>& cooldown_hits() {
  static base::SeamRecord<CooldownHit> record(1024);
  return record;
}

} // namespace

void sense_on_packet(std::span<const std::uint8_t> payload) {
  packets().add([&] { return std::vector<std::uint8_t>(payload.begin(), payload.end()); });
}

void sense_cd_reduce(std::uint32_t actor_id, std::uint32_t ori_skill_code,
                     std::uint64_t payload_hash, std::uint64_t now_unix_ms) {
  cooldown_hits().add([&] {
    return CooldownHit{actor_id, ori_skill_code, payload_hash, now_unix_ms};
  });
}

std::vector<std::vector<std::uint8_t>> take_sense_packets() {
  return packets().take();
}

std::vector<CooldownHit> take_cooldown_hits() {
  return cooldown_hits().take();
}

} // namespace qnvx::sense
