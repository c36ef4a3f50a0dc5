#include "meter/buff_coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

constexpr std::size_t kSummariesPerCarrier = 80;
constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();

std::uint64_t ms_of_seconds(double seconds) {
  const double ms = std::max(seconds * 1000.0, 0.0);
  return ms >= 18446744073709551615.0 ? kMaxMs : static_cast<std::uint64_t>(ms);
}

// buff_window_start: the earliest first hit on the carrier, else the fight's start, else now;
// never after now.
std::uint64_t window_start(const CoverageInput& in, std::uint32_t carrier) {
  std::optional<double> earliest;
  if (const auto hits = in.first_hits.find(carrier); hits != in.first_hits.end())
    for (const auto& [actor, at] : hits->second)
      if (!std::isnan(at) && (!earliest || at < *earliest)) earliest = at;
  if (!earliest) earliest = in.combat_start_s;
  return earliest ? std::min(ms_of_seconds(*earliest), in.now_ms) : in.now_ms;
}

// The length of the union of the intervals clipped to [start, end], saturating.
std::uint64_t covered_ms(const std::deque<BuffInterval>& intervals, std::uint64_t start,
                         std::uint64_t end) {
  std::vector<BuffInterval> clipped;
  for (const BuffInterval& i : intervals) {
    const BuffInterval c{std::max(i.start_ms, start), std::min(i.end_ms, end)};
    if (c.start_ms < c.end_ms) clipped.push_back(c);
  }
  std::ranges::sort(clipped, {}, &BuffInterval::start_ms);
  std::uint64_t sum = 0;
  std::optional<BuffInterval> run;
  const auto close = [&] {
    if (run)
      sum = std::min(kMaxMs - (run->end_ms - run->start_ms), sum) + (run->end_ms - run->start_ms);
  };
  for (const BuffInterval& c : clipped) {
    if (run && c.start_ms <= run->end_ms) {
      run->end_ms = std::max(run->end_ms, c.end_ms);
      continue;
    }
    close();
    run = c;
  }
  close();
  return sum;
}

double share(std::uint64_t part, std::uint64_t whole) {
  return std::min(1.0, static_cast<double>(part) /
                           static_cast<double>(std::max<std::uint64_t>(whole, 1)));
}

} // namespace

std::map<std::uint32_t, std::vector<BuffSummary>> summarize_buff_coverage(const CoverageInput& in) {
  std::map<std::uint32_t, std::vector<BuffSummary>> out;
  if (in.intervals.empty() && in.permanent.empty()) return out;
  const std::uint64_t now = in.now_ms;
  for (const auto& [key, intervals] : in.intervals) {
    if (!in.carriers.contains(key.target_id) || intervals.empty()) continue;
    const std::uint64_t start = window_start(in, key.target_id);
    const std::uint64_t length = now > start ? now - start : 0;
    const std::uint64_t covered = length > 0 ? covered_ms(intervals, start, now) : 0;
    const BuffInterval& newest = intervals.back();
    if (covered == 0 && newest.end_ms <= now) continue;
    out[key.target_id].push_back({key.target_id, key.actor_id, key.skill_code,
                                  share(covered, length), now < newest.end_ms, newest.start_ms,
                                  newest.end_ms, covered});
  }
  for (const auto& [key, since] : in.permanent) {
    if (!in.carriers.contains(key.target_id)) continue;
    const std::uint64_t start = window_start(in, key.target_id);
    const std::uint64_t covered = now - std::min(now, std::max(since, start));
    out[key.target_id].push_back({key.target_id, key.actor_id, key.skill_code,
                                  share(covered, now > start ? now - start : 0), true, since, now,
                                  covered});
  }
  for (auto& [carrier, list] : out) {
    std::ranges::sort(list, [](const BuffSummary& a, const BuffSummary& b) {
      if (a.active != b.active) return a.active;
      if (a.coverage > b.coverage) return true;
      if (a.coverage < b.coverage) return false;
      return a.skill_code < b.skill_code;
    });
    if (list.size() > kSummariesPerCarrier) list.resize(kSummariesPerCarrier);
  }
  return out;
}

std::map<std::uint32_t, std::vector<BuffSummary>>
buff_coverage(MeterStore& store, const std::map<std::uint32_t, TargetInfo>& targets,
              const std::map<std::uint32_t, ActorInfo>& actors) {
  CoverageInput in;
  for (const auto& [id, target] : targets) {
    in.carriers.insert(id);
    in.first_hits[id] = target.target_start_time;
  }
  for (const auto& [id, actor] : actors)
    in.carriers.insert(id);
  in.now_ms = now_unix_ms();
  store.with_state([&](const CombatState& s) {
    if (s.main_actor_id) in.carriers.insert(*s.main_actor_id);
    if (s.last_target_by_main) in.carriers.insert(*s.last_target_by_main);
    in.combat_start_s = s.combat_start;
    for (const auto& [key, intervals] : s.buff_intervals)
      if (in.carriers.contains(key.target_id)) in.intervals.emplace(key, intervals);
    for (const auto& [key, since] : s.permanent_buffs)
      if (in.carriers.contains(key.target_id)) in.permanent.emplace(key, since);
  });
  return summarize_buff_coverage(in);
}

} // namespace qnvx::meter
