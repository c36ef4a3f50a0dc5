#include "meter/main_actor.h"

#include <algorithm>
#include <utility>

#include <fmt/ranges.h>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "capture/capture_store.h"
#include "capture/character_names.h"
#include "meter/combat_state.h"
#include "meter/job_classes.h"

namespace qnvx::meter {
namespace {

using base::debug_form;

// A character is neither a mob nor a summon.
void mark_player(CombatState& s, std::uint32_t id) {
  s.summon_owner.erase(id);
  s.known_npcs.erase(id);
  s.known_players.insert(id);
}

void name_player(CombatState& s, std::uint32_t id, const std::string& name) {
  s.named_players.insert(id, name);
  mark_player(s, id);
  if (roster_lookup_name(s, name)) bind_roster_actors(s);
}

std::optional<std::string_view> job_class(const CombatState& s) {
  return s.main_job ? class_key_for_job(*s.main_job) : std::nullopt;
}

struct Recovery {
  std::optional<std::uint32_t> old_id;
  std::uint32_t new_id = 0;
  std::string name;
};

std::optional<Recovery> recover_under_lock(CombatState& s, double now) {
  if (s.party_roster.size() < 2) return std::nullopt;
  const std::string name(capture::trim_white_space(s.main_actor_name.value_or("")));
  const auto fighting = [&](std::uint32_t id) {
    const auto last_hit = latest_hit_time(s, id);
    return last_hit && now - *last_hit <= kActiveWithinS;
  };

  // The id that carries the main nickname still hits something: nothing is lost.
  if (!name.empty()) {
    const std::string key = capture::normalize_name_key(name);
    const auto carrier = std::ranges::find_if(s.named_players, [&](const auto& entry) {
      return capture::normalize_name_key(entry.second) == key;
    });
    if (carrier != s.named_players.end() && fighting(carrier->first)) return std::nullopt;
  }

  const RosterEntry* entry = roster_lookup_name(s, name);
  std::optional<std::string> class_key = entry ? entry->class_key : std::nullopt;
  if (!class_key)
    if (const auto key = job_class(s)) class_key = std::string(*key);
  if (!class_key) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-ROSTER] self-recovery skip=no_class name={} in_roster={}", name,
                      entry != nullptr);
    return std::nullopt;
  }

  std::vector<ActorCandidate> candidates;
  for (const auto& [id, skills] : unnamed_player_skills(s)) {
    const std::string* actor_class = s.class_by_actor.find(id);
    if (actor_class && *actor_class == *class_key && fighting(id))
      candidates.push_back({id, skills.size()});
  }
  if (candidates.empty()) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-ROSTER] self-recovery skip=no_candidate name={} job={}", name,
                      *class_key);
    return std::nullopt;
  }
  const CandidateChoice choice = choose_standout(std::move(candidates));
  if (!choice.chosen) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-ROSTER] self-recovery skip=ambiguous name={} job={} players={}", name,
                      *class_key, choice.ordered);
    return std::nullopt;
  }
  const std::uint32_t chosen = *choice.chosen;
  if (chosen == s.main_actor_id) return std::nullopt;

  if (!name.empty()) {
    s.named_players.insert(chosen, name);
    s.main_actor_name = name;
    s.aether_owner = name;
  }
  mark_player(s, chosen);
  const auto old_id = std::exchange(s.main_actor_id, chosen);
  if (base::DEBUG_MODE)
    base::debug_log(
        "[METER-ROSTER] self-recovery: main {} -> {} (name={} job={}, silent, no reset)",
        debug_form(old_id), chosen, name, *class_key);
  return Recovery{old_id, chosen, name};
}

} // namespace

CandidateChoice choose_standout(std::vector<ActorCandidate> candidates) {
  std::ranges::sort(candidates, [](const ActorCandidate& a, const ActorCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.id < b.id;
  });
  CandidateChoice choice;
  for (const ActorCandidate& c : candidates)
    choice.ordered.push_back(c.id);
  // Scores count skill keys, far below the point where tripling could overflow.
  if (candidates.size() == 1 ||
      (candidates.size() > 1 && candidates[0].score >= 3 * candidates[1].score))
    choice.chosen = candidates[0].id;
  return choice;
}

bool set_main_actor(MeterStore& store, std::uint32_t id, const std::string& name) {
  const std::uint64_t now_ms = now_unix_ms();
  return store.with_state([&](CombatState& s) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER] main actor: id={} name={} (prev={})", id, name,
                      debug_form(s.main_actor_id));
    const auto previous_id = s.main_actor_id;
    const auto previous_name = s.main_actor_name;
    s.main_actor_id = id;
    s.main_actor_name = name;
    s.aether_owner = name;
    bind_pending_aether(s, name, now_ms);
    name_player(s, id, name);
    // A rage state belongs to the character that built it up.
    if (!(previous_id == id && previous_name == name) && !s.rage_states.empty()) {
      const std::size_t cleared = s.rage_states.size();
      s.rage_states.clear();
      if (base::DEBUG_MODE)
        base::debug_log("[METER-RAGE] cleared {} rage state(s) on identify change id={} name={}",
                        cleared, id, name);
    }
    return previous_name && *previous_name != name;
  });
}

void set_actor_name(MeterStore& store, std::uint32_t id, const std::string& name) {
  store.with_state([&](CombatState& s) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-NAME] actor={} name={} (main_id={})", id, name,
                      debug_form(s.main_actor_id));
    name_player(s, id, name);
  });
}

void set_main_actor_profile(MeterStore& store, std::uint32_t id, bool job_present, std::uint8_t job,
                            std::uint32_t server_id) {
  store.with_state([&](CombatState& s) {
    if (s.main_actor_id && *s.main_actor_id != id) return;
    std::optional<std::string_view> class_key;
    if (job_present) {
      s.main_job = job;
      class_key = class_key_for_job(job);
      if (class_key) s.class_by_actor.insert(id, std::string(*class_key));
    }
    s.main_server_id = server_id;
    if (base::DEBUG_MODE)
      base::debug_log("[METER] main actor meta: id={} job={} sid={} class={}", id,
                      debug_form(job_present ? std::optional(job) : std::nullopt), server_id,
                      debug_form(class_key));
  });
}

void set_main_combat_power(MeterStore& store, std::uint64_t power) {
  store.with_state([&](CombatState& s) { s.main_combat_power = power; });
  if (base::DEBUG_MODE) base::debug_log("[METER] main combat power: {}", power);
}

std::optional<std::string> main_actor_class_key(MeterStore& store) {
  return store.with_state([](const CombatState& s) -> std::optional<std::string> {
    if (!s.main_actor_id) return std::nullopt;
    if (const auto key = job_class(s)) return std::string(*key);
    if (const std::string* key = s.class_by_actor.find(*s.main_actor_id)) return *key;
    return std::nullopt;
  });
}

std::mutex& identity_switch_mutex(MeterStore& store) {
  return store.identity_switch;
}

void restore_main_actor_for_archive(MeterStore& store, std::uint32_t id, const std::string& name) {
  store.with_state([&](CombatState& s) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER] restore main actor for archive: id={} name={} (was={})", id, name,
                      debug_form(s.main_actor_id));
    s.main_actor_id = id;
    s.main_actor_name = name;
  });
}

std::optional<std::uint32_t> recover_main_actor_identity(MeterStore& store) {
  // Read before the store's lock and used after it, so the two locks are never held together;
  // an identification in between raises the generation and the capture store refuses.
  const auto generation = capture::capture_main_actor_generation();
  const double now = now_unix_s();
  const auto recovery =
      store.with_state([&](CombatState& s) { return recover_under_lock(s, now); });
  if (!recovery) return std::nullopt;
  if (generation &&
      capture::capture_sync_inferred_main(recovery->new_id, recovery->name, recovery->old_id,
                                          *generation, "self-recovery") &&
      base::DEBUG_MODE)
    base::debug_log("[METER-ROSTER] self-recovery → direction store synced to {} (gen={})",
                    recovery->new_id, debug_form(generation));
  return recovery->new_id;
}

std::optional<double> latest_hit_time(const CombatState& s, std::uint32_t id) {
  std::optional<double> latest;
  for (const auto& [target, hits] : s.target_hits)
    if (const auto hit = hits.by_actor.find(id); hit != hits.by_actor.end() && hit->second.last_s &&
                                                 (!latest || *hit->second.last_s > *latest))
      latest = hit->second.last_s;
  return latest;
}

namespace {

// Calls `use` with each unnamed player's skills on each non-player target it hit.
template <class Use> void for_each_unnamed_player_on_target(const CombatState& s, Use use) {
  for (const auto& [target, actors] : s.target_skill_stats) {
    if (s.known_players.contains(target)) continue;
    for (const auto& [actor, skills] : actors)
      if (s.known_players.contains(actor) && !s.named_players.contains(actor) &&
          !s.summon_owner.contains(actor))
        use(actor, skills);
  }
}

} // namespace

std::map<std::uint32_t, std::set<std::uint32_t>> unnamed_player_skills(const CombatState& s) {
  std::map<std::uint32_t, std::set<std::uint32_t>> skills_by_actor;
  for_each_unnamed_player_on_target(s, [&](std::uint32_t actor, const auto& skills) {
    auto& keys = skills_by_actor[actor];
    for (const auto& [skill, stats] : skills)
      keys.insert(skill);
  });
  return skills_by_actor;
}

std::set<std::uint32_t> unnamed_players(const CombatState& s) {
  std::set<std::uint32_t> players;
  for_each_unnamed_player_on_target(
      s, [&](std::uint32_t actor, const auto&) { players.insert(actor); });
  return players;
}

} // namespace qnvx::meter
