// damage_record.h - one decoded hit, as the damage parser hands it to the capture store and
// the capture store to the combat store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qnvx::capture {

struct DamageRecord {
  std::vector<std::string> specials; // special-effect names such as "BACK", "CRITICAL"
  std::uint64_t damage = 0;
  std::uint64_t multi_hit_damage = 0;
  std::uint32_t target_id = 0;
  std::uint32_t actor_id = 0;       // 0 when none
  std::uint32_t skill_code = 0;     // normalised by the decoder
  std::uint32_t ori_skill_code = 0; // as sent
  std::uint32_t multi_hit_count = 0;
  bool is_dot = false;      // damage over time
  bool is_critical = false; // the specials hold "CRITICAL"

  bool operator==(const DamageRecord&) const = default;
};

} // namespace qnvx::capture
