// sense_intake.h - what the battlefield-sense overlay takes from the decoder, on the packet
// dispatch thread.
//
// Until the overlay is built both entries keep what reaches them since the last take, so
// tests can read it: at most 256 payloads (a payload may be 64 KiB, so 16 MiB at the most)
// and 1,024 cooldown hits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/seam_record.h"

namespace qnvx::sense {

// One call of sense_cd_reduce.
struct CooldownHit {
  std::uint32_t actor_id = 0;
  std::uint32_t ori_skill_code = 0;
  std::uint64_t payload_hash = 0;
  std::uint64_t now_unix_ms = 0;
  bool operator==(const CooldownHit&) const = default;
};

namespace intake_detail {
// The kept calls, as globals (no guard on each use: nothing reaches them before main). Both
// entries are inline: they are reached for every message and every hit, and once a record is
// full a call is one load.
extern base::SeamRecord<std::vector<std::uint8_t>> packets;
extern base::SeamRecord<CooldownHit> cooldown_hits;
} // namespace intake_detail

// Every message of a combat context, from its opcode on.
inline void sense_on_packet(std::span<const std::uint8_t> payload) {
  intake_detail::packets.add(
      [&] { return std::vector<std::uint8_t>(payload.begin(), payload.end()); });
}

// A hit of a 04 38 message: shortens the cooldown of the hit skill's family; one message's
// records share its payload hash, so the same hit seen twice counts once.
inline void sense_cd_reduce(std::uint32_t actor_id, std::uint32_t ori_skill_code,
                            std::uint64_t payload_hash, std::uint64_t now_unix_ms) {
  intake_detail::cooldown_hits.add([&] {
    return CooldownHit{actor_id, ori_skill_code, payload_hash, now_unix_ms};
  });
}

std::vector<std::vector<std::uint8_t>> take_sense_packets();
std::vector<CooldownHit> take_cooldown_hits();

} // namespace qnvx::sense
