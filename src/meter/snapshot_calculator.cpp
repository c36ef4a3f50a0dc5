#include "meter/snapshot_calculator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "capture/character_names.h"
#include "capture/ping.h"
#include "meter/buff_coverage.h"
#include "meter/combat_state.h"
#include "meter/hit_points.h"
#include "meter/party.h"
#include "meter/row_name_reidentification.h"
#include "meter/same_name_merge.h"

namespace qnvx::meter {
namespace {

constexpr int kMaxSummonLinks = 8;
constexpr std::size_t kCpJoinLogNames = 64;

using Ids = std::vector<std::uint32_t>; // ascending, each once
using Owners = std::unordered_map<std::uint32_t, std::uint32_t>;
using Roster = std::unordered_map<std::string, RosterEntry>;
using HitTimes = HitTimesByTarget;
using SkillSpecs = std::map<std::uint32_t, std::vector<std::uint32_t>>;
using SpecsByCode = std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>; // as stored
using StatsByActor = decltype(CombatState::target_skill_stats)::mapped_type;
using TimesOfTarget = decltype(TargetHits::by_actor);
using ActorSums = decltype(KeptTarget::sums);
using KeptTargets = std::map<std::uint32_t, std::shared_ptr<const KeptTarget>>;
using RowsByTarget = std::map<std::uint32_t, TargetRows>;

Ids ascending_unique(Ids ids) {
  std::ranges::sort(ids);
  const auto repeated = std::ranges::unique(ids);
  ids.erase(repeated.begin(), repeated.end());
  return ids;
}

template <class Entries> void add_keys(Ids& ids, const Entries& entries) {
  for (const auto& entry : entries)
    ids.push_back(entry.first);
}

// Adds ascending ids, each once, to ascending ids. Most targets are hit by the same actors, so
// uniting their lists stays as short as the fight's actors.
void unite(Ids& ids, const Ids& more) {
  Ids united;
  united.reserve(ids.size() + more.size());
  std::ranges::set_union(ids, more, std::back_inserter(united));
  ids = std::move(united);
}

// Under the lock: the entries of a bounded table for the given ids.
template <class Value>
std::unordered_map<std::uint32_t, Value> entries_for(const BoundedMap<std::uint32_t, Value>& table,
                                                     const Ids& ids) {
  std::unordered_map<std::uint32_t, Value> out;
  for (const std::uint32_t id : ids)
    if (const Value* value = table.find(id)) out.emplace(id, *value);
  return out;
}

// Under the lock: the summon links reachable from the actors, one lookup beyond the last
// link that resolution follows, so that every id resolution ends on shows whether it is a
// summon.
Owners summon_links(const CombatState& s, const Ids& actors) {
  Owners out;
  for (std::uint32_t id : actors) {
    for (int link = 0; link <= kMaxSummonLinks; ++link) {
      const std::uint32_t* owner = s.summon_owner.find(id);
      if (!owner) break;
      out.emplace(id, *owner);
      if (*owner == id) break;
      id = *owner;
    }
  }
  return out;
}

// The owner a summon's figures go to: followed for at most 8 links, and a summon that names
// itself stays itself.
std::uint32_t resolve_summon_owner(const Owners& owners, std::uint32_t id) {
  for (int link = 0; link < kMaxSummonLinks; ++link) {
    const auto found = owners.find(id);
    if (found == owners.end() || found->second == id) break;
    id = found->second;
  }
  return id;
}

// Under the lock: the number of the last change of the target's figures; 0 without one.
std::uint64_t last_change_of(const CombatState& s, std::uint32_t target) {
  const auto hits = s.target_hits.find(target);
  return hits == s.target_hits.end() ? 0 : hits->second.change;
}

// Under the lock: every target with figures and the number of their last change.
std::vector<std::pair<std::uint32_t, std::uint64_t>> targets_and_changes(const CombatState& s) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  out.reserve(s.target_skill_stats.size());
  for (const auto& entry : s.target_skill_stats)
    out.emplace_back(entry.first, last_change_of(s, entry.first));
  return out;
}

TargetSkillStats in_order(StatsByActor by_actor) {
  TargetSkillStats out;
  ActorSkillStats& figures = out.edit();
  for (auto& [actor, by_key] : by_actor) {
    auto& skills = figures[actor];
    for (auto& [key, figures] : by_key)
      skills.emplace(key, std::move(figures));
  }
  return out;
}

// One target's copy, ordered and summed outside the lock.
std::shared_ptr<const KeptTarget> kept_target(std::uint64_t change, StatsByActor stats,
                                              const TimesOfTarget& hit_times) {
  auto kept = std::make_shared<KeptTarget>();
  kept->change = change;
  kept->figures = in_order(std::move(stats));
  kept->sums.reserve(kept->figures.size());
  for (const auto& [actor, skills] : kept->figures) {
    auto& sum = kept->sums.emplace_back(actor, std::nullopt).second;
    for (const auto& [key, figures] : skills)
      if (sum) {
        merge_skill_stats(*sum, figures);
      } else {
        sum = figures;
      }
  }
  for (const auto& [actor, times] : hit_times) {
    if (times.first_s) kept->first_hits.emplace(actor, *times.first_s);
    if (times.last_s) kept->last_hits.emplace(actor, *times.last_s);
  }
  add_keys(kept->actors, kept->sums);
  add_keys(kept->actors, kept->first_hits);
  add_keys(kept->actors, kept->last_hits);
  kept->actors = ascending_unique(std::move(kept->actors));
  return kept;
}

// Under the lock: the target's figures and hit times with the number of their last change;
// no figures when the fight was reset in between.
std::tuple<StatsByActor, TimesOfTarget, std::uint64_t> copy_of_target(const CombatState& s,
                                                                      std::uint32_t target) {
  const auto found = s.target_skill_stats.find(target);
  if (found == s.target_skill_stats.end()) return {};
  const auto hits = s.target_hits.find(target);
  if (hits == s.target_hits.end()) return {found->second, {}, 0};
  return {found->second, hits->second.by_actor, hits->second.change};
}

// Every target's figures and hit times. The copies of targets not hit since an earlier run
// are that run's, kept in the store's carry; the others are copied one target per critical
// section: a large fight's figures are many, and the intake must not wait for all of them at
// once. Ordering and summing a target's copy after its lock is released also leaves the
// intake time to take the lock before the next copy.
KeptTargets copy_targets(MeterStore& store) {
  const auto targets = store.with_state(targets_and_changes);
  CalculatorCarry& carry = store.calculator_carry;
  KeptTargets out;
  Ids stale;
  {
    std::lock_guard lock(carry.figures_mutex);
    Ids listed;
    for (const auto& [target, change] : targets) {
      listed.push_back(target);
      const auto kept = carry.target_figures.find(target);
      if (change != 0 && kept != carry.target_figures.end() && kept->second->change == change)
        out.emplace(target, kept->second);
      else
        stale.push_back(target);
    }
    // Targets gone since (a reset) leave the carry with their figures.
    listed = ascending_unique(std::move(listed));
    std::erase_if(carry.target_figures, [&](const auto& entry) {
      return !std::ranges::binary_search(listed, entry.first);
    });
  }
  for (const std::uint32_t target : stale) {
    auto [stats, hit_times, change] =
        store.with_state([&](const CombatState& s) { return copy_of_target(s, target); });
    if (stats.empty()) continue;
    auto kept = kept_target(change, std::move(stats), hit_times);
    if (change != 0) {
      std::lock_guard lock(carry.figures_mutex);
      // A run beside this one may have kept a later copy already.
      if (auto& entry = carry.target_figures[target]; !entry || entry->change < change)
        entry = kept;
    }
    out.emplace(target, std::move(kept));
  }
  return out;
}

// Every actor's figures on a target with summons go to the owner its own id resolves to
// (taken out first, so that figures moved to an id are never moved on from it).
void fold_summons(TargetSkillStats& shared, const Owners& owners) {
  ActorSkillStats& by_actor = shared.edit();
  std::vector<std::pair<std::uint32_t, std::map<std::uint32_t, SkillStats>>> moving;
  for (auto it = by_actor.begin(); it != by_actor.end();) {
    const std::uint32_t owner = resolve_summon_owner(owners, it->first);
    if (owner == it->first) {
      ++it;
      continue;
    }
    moving.emplace_back(owner, std::move(it->second));
    it = by_actor.erase(it);
  }
  for (auto& [owner, skills] : moving) {
    auto& into = by_actor[owner];
    for (auto& [key, figures] : skills)
      // try_emplace leaves `figures` alone when the key is taken.
      if (auto [at, fresh] = into.try_emplace(key, std::move(figures)); !fresh)
        merge_skill_stats(at->second, figures);
  }
}

template <class Keep>
std::map<std::uint32_t, double> regroup_times(const std::map<std::uint32_t, double>& raw,
                                              const Owners& owners, Keep keep) {
  if (std::ranges::none_of(raw, [&](const auto& entry) {
        return resolve_summon_owner(owners, entry.first) != entry.first;
      }))
    return raw;
  std::map<std::uint32_t, double> out;
  for (const auto& [actor, seconds] : raw)
    if (auto [at, fresh] = out.try_emplace(resolve_summon_owner(owners, actor), seconds); !fresh)
      at->second = keep(at->second, seconds);
  return out;
}

// A target's sums by the id each actor went to; summing is the same in any grouping, so
// these are the sums of the folded and merged figures.
template <class Destination>
std::shared_ptr<const ActorSums> regroup_sums(const ActorSums& sums, Destination destination) {
  std::map<std::uint32_t, std::optional<SkillStats>> grouped;
  for (const auto& [actor, sum] : sums) {
    auto& into = grouped[destination(actor)];
    if (!sum) continue;
    if (into) {
      merge_skill_stats(*into, *sum);
    } else {
      into = sum;
    }
  }
  return std::make_shared<const ActorSums>(grouped.begin(), grouped.end());
}

// The resolved actor takes every skill code it does not have yet.
std::unordered_map<std::uint32_t, SkillSpecs>
regroup_specs(std::unordered_map<std::uint32_t, SpecsByCode> raw, const Owners& owners) {
  std::unordered_map<std::uint32_t, SkillSpecs> out;
  for (auto& [actor, by_code] : raw) {
    SkillSpecs& specs = out[resolve_summon_owner(owners, actor)];
    for (auto& [code, digits] : by_code)
      specs.try_emplace(code, std::move(digits));
  }
  return out;
}

void log_cp_join(CalculatorCarry& carry, const std::string& name, bool hit, std::uint64_t power,
                 std::size_t roster_size) {
  {
    std::lock_guard lock(carry.cp_join_mutex);
    auto& seen = carry.cp_join_seen;
    if (seen.size() > kCpJoinLogNames) seen.clear();
    const auto [at, fresh] = seen.try_emplace(name, hit, power);
    if (!fresh && at->second == std::pair(hit, power)) return;
    at->second = {hit, power};
  }
  base::debug_log("[METER-CP-JOIN] name={:?} hit={} cpower={}k raw={} roster={}", name, hit,
                  power / 1000, power, roster_size);
}

// The copies the rows are looked up in, by resolved actor id.
struct ActorTables {
  std::unordered_map<std::uint32_t, std::string> names;
  std::unordered_map<std::uint32_t, std::uint64_t> healing;
  std::unordered_map<std::uint32_t, std::uint64_t> damage_taken;
  std::unordered_map<std::uint32_t, std::string> classes;
  Roster roster;
  std::optional<std::uint32_t> main_actor_id;
  std::optional<std::uint64_t> main_combat_power;
};

// A roster member's combat power when the nickname finds one that has it, else the main
// actor's own when the actor is the main actor, else 0.
std::uint64_t joined_combat_power(CalculatorCarry& carry, const ActorTables& tables,
                                  std::uint32_t actor, const std::string& name) {
  bool hit = false;
  std::uint64_t power = 0;
  if (!name.empty() && !tables.roster.empty())
    if (const auto found = tables.roster.find(capture::normalize_name_key(name));
        found != tables.roster.end()) {
      hit = true;
      power = found->second.combat_power;
    }
  if (power == 0 && tables.main_actor_id == actor && tables.main_combat_power)
    power = *tables.main_combat_power;
  if (base::DEBUG_MODE) log_cp_join(carry, name, hit, power, tables.roster.size());
  return power;
}

template <class Value>
Value value_or(const std::unordered_map<std::uint32_t, Value>& table, std::uint32_t id,
               Value fallback) {
  const auto found = table.find(id);
  return found == table.end() ? fallback : found->second;
}

// The figures of one actor on one target from the sum of its skills (none without skills);
// share and damage per second are the caller's.
PlayerOverviewStat row_of(std::uint32_t actor, const std::optional<SkillStats>& sum,
                          const ActorTables& tables, std::uint64_t combat_power) {
  PlayerOverviewStat row;
  row.actor_id = actor;
  row.actor_name = value_or(tables.names, actor, std::string());
  if (sum) {
    row.counts = sum->counts;
    row.total_damage = sum->total_damage;
    row.min_damage = sum->min_damage;
    row.max_damage = sum->max_damage;
    row.special_counts = sum->special_counts;
  }
  if (const auto found = tables.classes.find(actor); found != tables.classes.end())
    row.actor_class = found->second;
  row.healing_total = value_or(tables.healing, actor, std::uint64_t{0});
  row.damage_taken = value_or(tables.damage_taken, actor, std::uint64_t{0});
  row.combat_power = combat_power;
  return row;
}

// The latest hit on the target by anyone; 0 without one, and a NaN never wins.
double end_time_of(const TargetInfo& target) {
  double end = 0;
  for (const auto& [actor, seconds] : target.target_last_time)
    if (seconds > end) end = seconds;
  return end;
}

RowsByTarget rows_by_target(const std::map<std::uint32_t, std::shared_ptr<const ActorSums>>& sums,
                            const std::map<std::uint32_t, TargetInfo>& targets,
                            const ActorTables& tables,
                            const std::map<std::uint32_t, std::uint64_t>& combat_power) {
  RowsByTarget out;
  for (const auto& [target, by_actor] : sums) {
    const TargetInfo& info = targets.at(target);
    const double end = end_time_of(info);
    auto& rows = out[target].edit();
    std::uint64_t target_total = 0;
    for (const auto& [actor, sum] : *by_actor) {
      PlayerOverviewStat row = row_of(actor, sum, tables, combat_power.at(actor));
      target_total += row.total_damage;
      // An actor without a first hit, or with one at the end, counts one second.
      const auto first = info.target_start_time.find(actor);
      const double span = end - (first == info.target_start_time.end() ? end : first->second);
      row.dps =
          static_cast<double>(row.total_damage) / (std::isnan(span) ? 1.0 : std::max(span, 1.0));
      rows.emplace(actor, std::move(row));
    }
    const double max_hp = info.max_hp ? static_cast<double>(*info.max_hp) : 0.0;
    for (auto& [actor, row] : rows) {
      const auto damage = static_cast<double>(row.total_damage);
      row.damage_share = target_total != 0 ? damage / static_cast<double>(target_total) : 0.0;
      row.damage_contribution = max_hp > 0 ? damage / max_hp : 0.0;
    }
  }
  return out;
}

// Rows equal to the last run's become those, shared with their text; the others are kept for
// the next run, and targets without rows leave the carry.
void share_kept_rows(CalculatorCarry& carry, RowsByTarget& rows) {
  std::lock_guard lock(carry.figures_mutex);
  for (auto& [target, made] : rows)
    if (const auto kept = carry.target_rows.find(target);
        kept != carry.target_rows.end() && kept->second == made)
      made = kept->second;
  carry.target_rows = rows;
}

// The header values and row filters, read together after the rows.
struct Header {
  std::optional<std::uint32_t> main_actor_id;
  std::optional<std::string> main_actor_name;
  std::optional<std::uint8_t> main_job;
  std::optional<std::uint32_t> main_server_id;
  std::optional<std::uint64_t> main_combat_power;
  std::optional<std::uint32_t> last_target_by_main;
  std::optional<std::uint32_t> last_target;
  bool hide_unknown = false;
  bool party_only = false;
  std::size_t max_player_count = kDefaultMaxPlayerCount;
};

// The main actor's last target; else the target the main actor hit last among those it has a
// row on (a later target wins a tie or a NaN); else anyone's last target.
std::optional<std::uint32_t>
choose_shown_target(const Header& header, const RowsByTarget& rows,
                    const std::map<std::uint32_t, TargetInfo>& targets) {
  if (header.last_target_by_main) return header.last_target_by_main;
  if (header.main_actor_id) {
    std::optional<std::uint32_t> chosen;
    double chosen_time = std::numeric_limits<double>::lowest();
    for (const auto& [target, by_actor] : rows) {
      if (!by_actor.contains(*header.main_actor_id)) continue;
      const auto& last = targets.at(target).target_last_time;
      const auto found = last.find(*header.main_actor_id);
      const double time =
          found == last.end() ? std::numeric_limits<double>::lowest() : found->second;
      if (!chosen || !(time < chosen_time)) {
        chosen = target;
        chosen_time = time;
      }
    }
    if (chosen) return chosen;
  }
  return header.last_target;
}

// The shown target's rows: largest damage first, filtered, capped.
std::vector<PlayerOverviewStat>
shown_rows(MeterStore& store, const Header& header,
           const std::map<std::uint32_t, PlayerOverviewStat>& table) {
  std::vector<PlayerOverviewStat> rows;
  rows.reserve(table.size());
  for (const auto& [actor, row] : table)
    rows.push_back(row);
  std::ranges::stable_sort(rows, std::ranges::greater(), &PlayerOverviewStat::total_damage);
  const auto is_main = [&](const PlayerOverviewStat& row) {
    return header.main_actor_id == row.actor_id;
  };
  if (header.hide_unknown)
    std::erase_if(rows, [&](const auto& row) { return row.actor_name.empty() && !is_main(row); });
  if (header.party_only)
    store.with_state([&](const CombatState& s) {
      if (s.party_roster.size() < 2) return;
      // The name's comparison key drops white space, so a name that is only white space
      // finds nothing, as an empty one does.
      std::erase_if(rows, [&](const auto& row) {
        return !is_main(row) && !roster_lookup_name(s, row.actor_name);
      });
    });
  reidentify_main_actor_from_rows(store, rows);
  const std::size_t cap = std::clamp(header.max_player_count, kFewestShownRows, kMostShownRows);
  if (rows.size() > cap) rows.resize(cap);
  return rows;
}

// The fight's figures, their sums and hit times with summons folded into their owners and
// one player's ids merged.
struct Fight {
  SkillStatsByTarget stats;
  std::map<std::uint32_t, std::shared_ptr<const ActorSums>> sums; // by target
  HitTimes first_hits;
  HitTimes last_hits;
  Owners owners; // the links reachable from the actors as copied
  Ids targets;
  Ids actors;                                           // after folding and merging
  std::unordered_map<std::uint32_t, std::string> names; // of the actors after folding
};

Fight copy_fight(MeterStore& store) {
  Fight fight;
  const KeptTargets copies = copy_targets(store);
  Ids raw_actors; // as copied, before folding
  for (const auto& entry : copies)
    unite(raw_actors, entry.second->actors);
  fight.owners =
      store.with_state([&](const CombatState& s) { return summon_links(s, raw_actors); });
  const auto resolved = [&](std::uint32_t id) { return resolve_summon_owner(fight.owners, id); };

  Ids folded;
  for (const auto& [target, kept] : copies) {
    fight.targets.push_back(target);
    TargetSkillStats& stats = fight.stats.emplace(target, kept->figures).first->second;
    // A target without summons keeps the figures it shares.
    if (std::ranges::any_of(
            kept->sums, [&](const auto& entry) { return resolved(entry.first) != entry.first; }))
      fold_summons(stats, fight.owners);
    fight.first_hits.emplace(target,
                             regroup_times(kept->first_hits, fight.owners,
                                           [](double a, double b) { return std::min(a, b); }));
    fight.last_hits.emplace(target,
                            regroup_times(kept->last_hits, fight.owners,
                                          [](double a, double b) { return std::max(a, b); }));
  }
  // Also the names of ids with hit times alone, which nothing looks up.
  for (const std::uint32_t id : raw_actors)
    folded.push_back(resolved(id));
  fight.names = store.with_state([&](const CombatState& s) {
    return entries_for(s.named_players, ascending_unique(std::move(folded)));
  });

  const auto merges = same_name_merging_on() ? merge_same_name_actors(fight.stats, fight.first_hits,
                                                                      fight.last_hits, fight.names)
                                             : std::map<std::uint32_t, MergedIds>();
  for (const auto& [target, kept] : copies) {
    const auto merged = merges.find(target);
    const auto destination = [&](std::uint32_t id) {
      const std::uint32_t owner = resolved(id);
      if (merged == merges.end()) return owner;
      const auto canonical = merged->second.find(owner);
      return canonical == merged->second.end() ? owner : canonical->second;
    };
    auto& sums = fight.sums[target];
    if (std::ranges::all_of(
            kept->sums, [&](const auto& entry) { return destination(entry.first) == entry.first; }))
      sums = std::shared_ptr<const ActorSums>(kept, &kept->sums);
    else
      sums = regroup_sums(kept->sums, destination);
    Ids target_actors;
    add_keys(target_actors, *sums);
    unite(fight.actors, target_actors);
  }
  return fight;
}

// One record per target; the hit times move into them.
std::map<std::uint32_t, TargetInfo> target_records(MeterStore& store, Fight& fight) {
  const auto [mob_codes, hit_points] = store.with_state([&](const CombatState& s) {
    return std::pair(entries_for(s.target_mob_code, fight.targets),
                     entries_for(s.target_hp, fight.targets));
  });
  std::map<std::uint32_t, TargetInfo> out;
  for (const std::uint32_t target : fight.targets) {
    TargetInfo& info = out[target];
    info.id = target;
    if (const auto code = mob_codes.find(target); code != mob_codes.end()) {
      info.target_mob_code = code->second;
      if (const auto name = store.reference.npc_names.find(code->second);
          name != store.reference.npc_names.end())
        info.target_name = name->second;
    }
    info.is_boss = is_boss_code_or_target(store, target, info.target_mob_code);
    if (const auto hp = hit_points.find(target); hp != hit_points.end()) {
      info.current_hp = hp->second.current;
      info.max_hp = hp->second.maximum;
    }
    info.target_start_time = std::move(fight.first_hits[target]);
    info.target_last_time = std::move(fight.last_hits[target]);
  }
  return out;
}

ActorTables copy_actor_tables(MeterStore& store, const Ids& actors,
                              std::unordered_map<std::uint32_t, std::string> names) {
  ActorTables tables;
  tables.names = std::move(names);
  store.with_state([&](const CombatState& s) {
    tables.healing = entries_for(s.healing_by_actor, actors);
    tables.damage_taken = entries_for(s.damage_taken_by_player, actors);
    tables.classes = entries_for(s.class_by_actor, actors);
  });
  tables.roster = store.with_state([](const CombatState& s) { return s.party_roster; });
  std::tie(tables.main_actor_id, tables.main_combat_power) = store.with_state(
      [](const CombatState& s) { return std::pair(s.main_actor_id, s.main_combat_power); });
  return tables;
}

// Under the lock: the stored specialisations of every id that resolves to one of `actors`,
// with the links it resolves by. The ids need not have hit in this fight: a summon's
// specialisations from an earlier one still belong to its owner now.
std::pair<std::unordered_map<std::uint32_t, SpecsByCode>, Owners>
specs_resolving_to(const CombatState& s, const Ids& actors) {
  Ids ids;
  for (const auto& entry : s.skill_specs_by_actor)
    ids.push_back(entry.first);
  Owners links = summon_links(s, ids);
  std::unordered_map<std::uint32_t, SpecsByCode> specs;
  for (const auto& [id, by_code] : s.skill_specs_by_actor)
    if (std::ranges::binary_search(actors, resolve_summon_owner(links, id)))
      specs.emplace(id, by_code);
  return {std::move(specs), std::move(links)};
}

// One record per actor of the folded figures, with the specialisations of every id that
// folds into it.
std::map<std::uint32_t, ActorInfo> actor_records(MeterStore& store, const Fight& fight,
                                                 const ActorTables& tables) {
  auto [raw_specs, links] =
      store.with_state([&](const CombatState& s) { return specs_resolving_to(s, fight.actors); });
  auto specs = regroup_specs(std::move(raw_specs), links);
  std::map<std::uint32_t, ActorInfo> out;
  for (const std::uint32_t actor : fight.actors) {
    ActorInfo& info = out[actor];
    info.id = actor;
    if (const auto name = tables.names.find(actor); name != tables.names.end())
      info.actor_name = name->second;
    info.is_summon = fight.owners.contains(actor);
    if (const auto found = specs.find(actor); found != specs.end())
      info.actor_skill_spec = std::move(found->second);
  }
  return out;
}

} // namespace

std::optional<MeterSnapshot> compute_meter_snapshot(MeterStore& store) {
  if (!store.with_state([](const CombatState& s) { return s.combat_start.has_value(); }))
    return std::nullopt;

  Fight fight = copy_fight(store);
  MeterSnapshot snapshot;
  CombatInfos& infos = snapshot.combat_infos;
  infos.target_infos = target_records(store, fight);
  const ActorTables tables = copy_actor_tables(store, fight.actors, std::move(fight.names));
  infos.actor_infos = actor_records(store, fight, tables);
  infos.ping_ms = capture::running_ping();

  std::map<std::uint32_t, std::uint64_t> combat_power;
  for (const std::uint32_t actor : fight.actors)
    combat_power[actor] = joined_combat_power(store.calculator_carry, tables, actor,
                                              value_or(tables.names, actor, std::string()));
  snapshot.by_target_player_stats =
      rows_by_target(fight.sums, infos.target_infos, tables, combat_power);
  share_kept_rows(store.calculator_carry, snapshot.by_target_player_stats);
  // Every target's damage, not only the shown one's (sums wrap).
  for (const auto& [target, rows] : snapshot.by_target_player_stats)
    for (const auto& [actor, row] : rows)
      snapshot.total_damage += row.total_damage;

  const Header header = store.with_state([](const CombatState& s) {
    return Header{s.main_actor_id,     s.main_actor_name,     s.main_job,    s.main_server_id,
                  s.main_combat_power, s.last_target_by_main, s.last_target, s.hide_unknown,
                  s.party_only,        s.max_player_count};
  });
  if (const auto shown =
          choose_shown_target(header, snapshot.by_target_player_stats, infos.target_infos))
    if (const auto rows = snapshot.by_target_player_stats.find(*shown);
        rows != snapshot.by_target_player_stats.end()) {
      snapshot.last_target_info = infos.target_infos.at(*shown);
      snapshot.last_target_all_players_overview_stats = shown_rows(store, header, *rows->second);
    }
  snapshot.use_buffs_by_target = buff_coverage(store, infos.target_infos, infos.actor_infos);

  infos.main_actor_id = header.main_actor_id;
  infos.main_actor_name = header.main_actor_name;
  infos.main_actor_job = header.main_job;
  infos.main_actor_server_id = header.main_server_id;
  infos.main_combat_power = header.main_combat_power;
  infos.last_target_by_main_actor = header.last_target_by_main;
  infos.last_target = header.last_target;
  infos.time_now = now_unix_s();
  snapshot.by_target_player_skill_stats = std::move(fight.stats);
  return snapshot;
}

void reset_calculator_caches(MeterStore& store) {
  reset_row_name_streaks(store);
  std::lock_guard lock(store.calculator_carry.figures_mutex);
  store.calculator_carry.target_figures.clear();
  store.calculator_carry.target_rows.clear();
}

} // namespace qnvx::meter
