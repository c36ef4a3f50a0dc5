#include "meter/pvp_list.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "meter/combat_state.h"
#include "meter/party.h"
#include "meter/permanent_buffs.h"

namespace qnvx::meter {
namespace {

constexpr std::uint64_t kContactWithinMs = 5'000;
constexpr const char* kBuildTag = "pvp25-2026-11-20";

using DamageRow = std::unordered_map<std::uint32_t, std::uint64_t>;

std::uint64_t damage_in(const DamageRow* row, std::uint32_t id) {
  if (!row) return 0;
  const auto found = row->find(id);
  return found == row->end() ? 0 : found->second;
}

struct Candidates {
  std::vector<std::uint32_t> ids;
  std::size_t victims_of_main = 0; // players whose row holds the main actor, for the log line
};

// The players who exchanged damage with the main actor, each once, in order of first
// appearance among: those with hit points, those who hit the main actor, those the main
// actor hit. Only they can be listed, so the hit-point table is only walked for their order.
Candidates candidates(const CombatState& s, std::uint32_t main, const DamageRow* hits_on_main) {
  Candidates out;
  std::vector<std::uint32_t> exchanged; // attackers, then victims, as met
  std::unordered_set<std::uint32_t> known{main};
  const auto meet = [&](std::uint32_t id) {
    if (known.insert(id).second) exchanged.push_back(id);
  };
  if (hits_on_main)
    for (const auto& [attacker, damage] : *hits_on_main)
      meet(attacker);
  for (const auto& [victim, attackers] : s.pvp_damage)
    if (attackers.contains(main)) {
      ++out.victims_of_main;
      meet(victim);
    }
  if (exchanged.empty()) return out;
  const std::unordered_set<std::uint32_t> wanted(exchanged.begin(), exchanged.end());
  std::unordered_set<std::uint32_t> placed;
  for (const auto& [id, hp] : s.player_hp)
    if (wanted.contains(id) && placed.insert(id).second) out.ids.push_back(id);
  for (const std::uint32_t id : exchanged)
    if (!placed.contains(id)) out.ids.push_back(id);
  return out;
}

bool in_contact(const CombatState& s, std::uint32_t id, std::uint64_t now) {
  const std::uint64_t* contact = s.pvp_last_contact_ms.find(id);
  if (!contact || *contact == 0) return false;
  return (now > *contact ? now - *contact : 0) <= kContactWithinMs;
}

bool is_player(const CombatState& s, std::uint32_t id) {
  return (s.named_players.contains(id) && !s.target_mob_code.contains(id)) ||
         s.known_players.contains(id);
}

void add_buff_timers(const CombatState& s, std::vector<PvpPlayerEntry>& entries,
                     std::uint64_t now) {
  std::unordered_map<std::uint32_t, PvpPlayerEntry*> listed;
  for (PvpPlayerEntry& entry : entries)
    listed.emplace(entry.actor_id, &entry);
  const auto self_buff_holder = [&](const BuffKey& key) -> PvpPlayerEntry* {
    if (key.target_id != key.actor_id) return nullptr;
    const auto found = listed.find(key.target_id);
    return found == listed.end() ? nullptr : found->second;
  };
  for (const auto& [key, intervals] : s.buff_intervals) {
    PvpPlayerEntry* entry = self_buff_holder(key);
    if (!entry || intervals.empty() || intervals.back().end_ms <= now) continue;
    entry->buffs.push_back({key.skill_code, intervals.back().end_ms - now});
  }
  for (const auto& [key, since] : s.permanent_buffs)
    if (PvpPlayerEntry* entry = self_buff_holder(key))
      entry->buffs.push_back({key.skill_code, kNoEnd});
}

// Marks the entry the main actor hit last (a tie keeps the first in built order).
void mark_current_target(MeterStore& store, const CombatState& s,
                         std::vector<PvpPlayerEntry>& entries) {
  if (s.pvp_last_hit_by_main_ms.empty()) return;
  const PvpPlayerEntry* kept = nullptr;
  std::uint64_t kept_at = 0;
  for (const PvpPlayerEntry& entry : entries) {
    const std::uint64_t* at = s.pvp_last_hit_by_main_ms.find(entry.actor_id);
    if (at && *at > kept_at) {
      kept = &entry;
      kept_at = *at;
    }
  }
  if (!kept) return;
  const std::uint32_t id = kept->actor_id;
  const std::string name = kept->name;
  for (PvpPlayerEntry& entry : entries)
    entry.current_target = entry.actor_id == id;
  if (store.last_pvp_target.exchange(id) != id)
    base::debug_log("[PVP] 当前目标切换 id={} name={} (列表 {} 人)", id, name, entries.size());
}

// Hit points per mille of the maximum; 128 bits, so that no hit-point value overflows.
std::uint64_t hp_per_mille(const PvpPlayerEntry& e) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(e.hp) * 1000 /
                                    std::max<std::uint64_t>(e.hp_max, 1));
}

} // namespace

std::vector<PvpPlayerEntry> build_pvp_list(MeterStore& store) {
  const std::uint64_t now = now_unix_ms();
  return store.with_state([&](const CombatState& s) {
    std::vector<PvpPlayerEntry> entries;
    if (!s.pvp_data_enabled || !s.main_actor_id) return entries;
    const std::uint32_t main = *s.main_actor_id;
    const DamageRow* hits_on_main = s.pvp_damage.find(main);
    const Candidates found = candidates(s, main, hits_on_main);
    for (const std::uint32_t id : found.ids) {
      if (is_party_member(s, id) || s.dead_player_ms.contains(id)) continue;
      const std::uint64_t taken = damage_in(hits_on_main, id);
      const std::uint64_t mine = damage_in(s.pvp_damage.find(id), main);
      if ((taken == 0 && mine == 0) || !in_contact(s, id, now) || !is_player(s, id)) continue;
      PvpPlayerEntry entry;
      entry.actor_id = id;
      const std::string* name = s.named_players.find(id);
      entry.name = name ? *name : "#" + std::to_string(id);
      if (const std::string* job = s.class_by_actor.find(id)) entry.job = *job;
      if (const HpRecord* hp = s.player_hp.find(id)) {
        entry.hp = hp->current;
        entry.hp_max = hp->maximum;
      }
      entry.taken = taken;
      entry.my_damage = mine;
      entries.push_back(std::move(entry));
    }
    if (store.last_pvp_list_count.exchange(entries.size()) != entries.size())
      base::debug_log("[PVP] 列表 {} 人 | 血表 {} | 打我 {} | 我打 {} | 死亡锁定 {} | main={} | "
                      "build={}",
                      entries.size(), s.player_hp.size(), hits_on_main ? hits_on_main->size() : 0,
                      found.victims_of_main, s.dead_player_ms.size(),
                      base::debug_form(s.main_actor_id), kBuildTag);
    if (entries.empty()) return entries;
    add_buff_timers(s, entries, now);
    mark_current_target(store, s, entries);
    std::ranges::stable_sort(entries, [](const PvpPlayerEntry& a, const PvpPlayerEntry& b) {
      const auto key = [](const PvpPlayerEntry& e) {
        return std::tuple(e.hp_max == 0, hp_per_mille(e), std::string_view(e.name));
      };
      return key(a) < key(b);
    });
    return entries;
  });
}

std::optional<PvpPlayerEntry> pvp_target_status(MeterStore& store) {
  std::vector<PvpPlayerEntry> entries = build_pvp_list(store);
  const auto found = std::ranges::find_if(entries, &PvpPlayerEntry::current_target);
  if (found == entries.end()) return std::nullopt;
  return std::move(*found);
}

std::vector<std::pair<std::string, PvpScoreLine>> pvp_scoreboard(MeterStore& store) {
  return store.with_state([](const CombatState& s) {
    std::vector<std::pair<std::string, PvpScoreLine>> out;
    for (const auto& [id, line] : s.pvp_scores)
      if (const std::string* name = s.named_players.find(id)) out.emplace_back(*name, line);
    return out;
  });
}

} // namespace qnvx::meter
