#include "meter/same_name_merge.h"

#include <algorithm>
#include <compare>
#include <limits>
#include <vector>

#include "platform/services.h"

namespace qnvx::meter {
namespace {

using Ids = std::vector<std::uint32_t>;
using Times = std::map<std::uint32_t, double>;

double time_or(const Times& times, std::uint32_t id, double fallback) {
  const auto found = times.find(id);
  return found == times.end() ? fallback : found->second;
}

// The doubles' total order, so that a NaN sorts too.
bool before(double a, double b) {
  return std::strong_order(a, b) < 0;
}

void close_cluster(const Ids& cluster, const Times& last, MergedIds& merged) {
  if (cluster.size() < 2) return;
  std::uint32_t canonical = cluster.front();
  for (const std::uint32_t id : cluster)
    if (!before(time_or(last, id, std::numeric_limits<double>::lowest()),
                time_or(last, canonical, std::numeric_limits<double>::lowest())))
      canonical = id;
  for (const std::uint32_t id : cluster)
    if (id != canonical) merged[id] = canonical;
}

MergedIds clusters_of(const std::map<std::string, Ids>& ids_by_name, const Times& first,
                      const Times& last) {
  const auto first_of = [&](std::uint32_t id) {
    return time_or(first, id, std::numeric_limits<double>::max());
  };
  const auto last_of = [&](std::uint32_t id) {
    return time_or(last, id, std::numeric_limits<double>::lowest());
  };
  MergedIds merged;
  for (const auto& [name, group] : ids_by_name) {
    if (group.size() < 2) continue;
    Ids ids = group;
    std::ranges::stable_sort(ids, [&](auto a, auto b) { return before(first_of(a), first_of(b)); });
    Ids cluster{ids.front()};
    for (auto it = ids.begin() + 1; it != ids.end(); ++it) {
      // A NaN on either side compares false and starts a new cluster.
      if (!(first_of(*it) >= last_of(cluster.back()))) {
        close_cluster(cluster, last, merged);
        cluster.clear();
      }
      cluster.push_back(*it);
    }
    close_cluster(cluster, last, merged);
  }
  return merged;
}

template <class Keep> void merge_times(Times& times, const MergedIds& merged, Keep keep) {
  for (const auto& [id, canonical] : merged) {
    const auto found = times.find(id);
    if (found == times.end()) continue;
    const double seconds = found->second;
    times.erase(found);
    if (auto [at, fresh] = times.try_emplace(canonical, seconds); !fresh)
      at->second = keep(at->second, seconds);
  }
}

} // namespace

bool same_name_merging_on() {
  return platform::env().get("QNVX_METER_NO_MERGE") != "1";
}

std::map<std::uint32_t, MergedIds>
merge_same_name_actors(SkillStatsByTarget& stats, HitTimesByTarget& first_hits,
                       HitTimesByTarget& last_hits,
                       const std::unordered_map<std::uint32_t, std::string>& names) {
  std::map<std::uint32_t, MergedIds> out;
  // Only ids whose nickname another id carries too can merge anywhere; most fights have none,
  // and then no target's actors are walked at all.
  std::map<std::string, Ids> fight_ids_by_name;
  for (const auto& [id, name] : names)
    if (!name.empty()) fight_ids_by_name[name].push_back(id);
  std::erase_if(fight_ids_by_name, [](const auto& entry) { return entry.second.size() < 2; });
  if (fight_ids_by_name.empty()) return out;
  // Each group in ascending id order, as a target's actors come.
  for (auto& entry : fight_ids_by_name)
    std::ranges::sort(entry.second);
  for (auto& [target, by_actor] : stats) {
    std::map<std::string, Ids> ids_by_name;
    for (const auto& [name, ids] : fight_ids_by_name)
      for (const std::uint32_t id : ids)
        if (by_actor.contains(id)) ids_by_name[name].push_back(id);
    Times& first = first_hits[target];
    Times& last = last_hits[target];
    const MergedIds merged = clusters_of(ids_by_name, first, last);
    if (merged.empty()) continue; // the figures stay shared
    ActorSkillStats& figures_of = by_actor.edit();
    for (const auto& [id, canonical] : merged) {
      auto& into = figures_of[canonical];
      for (const auto& [key, figures] : figures_of.at(id))
        merge_skill_stats(into[key], figures);
      figures_of.erase(id);
    }
    merge_times(first, merged, [](double a, double b) { return std::min(a, b); });
    merge_times(last, merged, [](double a, double b) { return std::max(a, b); });
    out.emplace(target, merged);
  }
  return out;
}

} // namespace qnvx::meter
