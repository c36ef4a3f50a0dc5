// generated_hits.h - players' hits of generated fights, for the meter's benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/damage_record.h"

namespace qnvx::bench {

// The skill code of a player: the class prefix of its place in the party, one of its skills.
inline std::uint32_t player_skill(std::uint32_t party_place, std::uint32_t skill) {
  return (11 + party_place % 8) * 1'000'000 + skill * 10'000;
}

// A hit with random damage and specials, now and then a multi-hit.
inline capture::DamageRecord player_hit(std::mt19937& random, std::uint32_t actor,
                                        std::uint32_t target, std::uint32_t skill_code) {
  static const std::vector<std::string> kSpecials[] = {
      {}, {"CRITICAL"}, {"BACK"}, {"BACK", "CRITICAL"}, {"PARRY"}};
  capture::DamageRecord r;
  r.actor_id = actor;
  r.target_id = target;
  r.damage = 500 + random() % 20'000;
  r.skill_code = skill_code;
  r.ori_skill_code = r.skill_code + 340;
  r.specials = kSpecials[random() % std::size(kSpecials)];
  if (random() % 8 == 0) {
    r.multi_hit_count = 1 + random() % 4;
    r.multi_hit_damage = r.damage / 3;
  }
  return r;
}

} // namespace qnvx::bench
