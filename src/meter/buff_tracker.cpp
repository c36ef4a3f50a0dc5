#include "meter/buff_tracker.h"

#include <algorithm>
#include <limits>

#include "base/debug_log.h"
#include "meter/buff_durations.h"
#include "meter/combat_state.h"
#include "meter/skill_class.h"

namespace qnvx::meter {
namespace {

constexpr std::uint64_t kImplausibleAbove = 3'600'000; // one hour
constexpr std::uint64_t kLongestSyncedRaw = 60'000;
constexpr std::uint64_t kLongestBaselessRaw = 20'000;
constexpr std::uint64_t kShortestLearnedOffsetRaw = 300;
constexpr std::uint64_t kShortestLayerClockRaw = 600;
constexpr std::uint64_t kShortestNewCycleRaw = 1'000;
constexpr std::uint64_t kLayerMinAge = 300;
constexpr std::uint64_t kLayerWindowSlack = 1'500;
constexpr std::uint64_t kRemainingSlack = 2'000;
constexpr std::uint64_t kExtendWithin = 100;
constexpr std::uint64_t kActiveAfterEnd = 1'500;
constexpr std::uint64_t kFreshLayerGap = 30;
constexpr std::int64_t kLargestOffsetSample = 600'000;
constexpr std::uint64_t kYear10000Ms = 253'402'300'800'000;
constexpr std::size_t kKnownPerSkill = 16;
constexpr std::size_t kIntervalsPerKey = 1'024;
constexpr std::size_t kLayersPerKey = 20;
constexpr std::uint64_t kLineEveryMs = 2'000;
constexpr std::size_t kThrottleKeys = 256;

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : b - a;
}

bool valid_server_time(std::uint64_t ms) {
  return ms > 0 && ms < kYear10000Ms;
}

// One record on its way through the tracker, under the store's lock.
struct Tracking {
  MeterStore& store;
  CombatState& s;
  const BuffRecord& record;
  BuffKey key;
  std::uint64_t now;

  // A diagnostic line of the key: while debug mode is on, at most one per key every two
  // seconds. A clock that went back lets the line through rather than silence the key.
  template <class... Args> void line(fmt::format_string<Args...> form, Args&&... args) {
    if (!base::DEBUG_MODE || !line_allowed()) return;
    base::debug_log(form, std::forward<Args>(args)...);
  }

  bool line_allowed() {
    std::lock_guard lock(store.buff_log_throttle.mutex);
    auto& last = store.buff_log_throttle.last_line_ms;
    if (auto found = last.find(key); found != last.end()) {
      if (now >= found->second && now - found->second < kLineEveryMs) return false;
      found->second = now;
      return true;
    }
    if (last.size() > kThrottleKeys) last.clear();
    last.emplace(key, now);
    return true;
  }
};

// What the layer samples say of a record that is not fresh.
struct LayerClock {
  std::optional<std::uint64_t> remain; // the raw value is the cumulative counter of a layer
  bool any_in_window = false;
  std::uint64_t largest_in_window = 0;
};

LayerClock read_layer_clock(Tracking& t) {
  LayerClock clock;
  const auto layers = t.s.buff_layers.find(t.key);
  if (layers == t.s.buff_layers.end()) return clock;
  const std::uint64_t raw = t.record.raw_ms;
  for (const BuffLayer& layer : layers->second) {
    if (layer.applied_ms > t.now) continue;
    const std::uint64_t age = t.now - layer.applied_ms;
    if (age < kLayerMinAge || age > add_saturating(layer.duration_ms, kLayerWindowSlack)) continue;
    clock.any_in_window = true;
    clock.largest_in_window = std::max(clock.largest_in_window, layer.duration_ms);
    const std::uint64_t expected = add_saturating(layer.duration_ms, age);
    if (distance(raw, expected) <= std::max<std::uint64_t>(layer.duration_ms / 40, 250)) {
      clock.remain = layer.duration_ms > age ? layer.duration_ms - age : 0;
      t.line("[METER-BUFF] layer-clock says cumulative target={} actor={} skill={} raw={} "
             "age={} expected_cum={} remain={}",
             t.key.target_id, t.key.actor_id, t.key.skill_code, raw, age, expected, *clock.remain);
      break;
    }
  }
  return clock;
}

void learn_duration(Tracking& t) {
  const std::uint64_t raw = t.record.raw_ms;
  t.s.buff_base_ms[t.key] = raw;
  std::set<std::uint64_t>& known = t.s.buff_known_durations[t.key.skill_code];
  if (known.size() >= kKnownPerSkill || !known.insert(raw).second) return;
  (void)save_buff_durations(t.s); // a failed rewrite keeps what was learned in memory
  if (base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] learned duration skill={} dur={}ms (saved, skills={})",
                    t.key.skill_code, raw, t.s.buff_known_durations.size());
}

void learn_clock_offset(Tracking& t, std::uint64_t expiry) {
  const std::int64_t sample = signed_difference(expiry, add_saturating(t.now, t.record.raw_ms));
  if (sample > kLargestOffsetSample || sample < -kLargestOffsetSample) return;
  auto& offset = t.s.server_clock_offset_ms;
  offset = offset ? *offset + (sample - *offset) / 4 : sample;
  t.line("[METER-BUFF] server clock offset target={} skill={} sample={}ms offset={}ms",
         t.key.target_id, t.key.skill_code, sample, *offset);
}

// The time left by the server's expiry, when it is plausible.
std::optional<std::uint64_t> server_time_left(Tracking& t, std::uint64_t expiry) {
  const std::int64_t offset = t.s.server_clock_offset_ms.value_or(0);
  const std::uint64_t local = offset >= 0 ? (expiry > std::uint64_t(offset) ? expiry - offset : 0)
                                          : add_saturating(expiry, std::uint64_t(-offset));
  if (local <= t.now) return std::nullopt;
  const std::uint64_t left = local - t.now;
  if (left < kShortestLearnedOffsetRaw || left > kImplausibleAbove) return std::nullopt;
  t.line("[METER-BUFF] server-expires used target={} skill={} exp={} now={} raw_dur={}",
         t.key.target_id, t.key.skill_code, expiry, t.now, t.record.raw_ms);
  return left;
}

struct Effective {
  std::uint64_t ms = 0;
  bool capped = false; // a cumulative counter turned into the time left
};

const std::set<std::uint64_t>* known_of(const CombatState& s, std::uint32_t skill) {
  const auto found = s.buff_known_durations.find(skill);
  return found == s.buff_known_durations.end() ? nullptr : &found->second;
}

// The effective duration of a record that is not fresh and has no plausible server expiry.
Effective refresh_duration(Tracking& t, const LayerClock& clock) {
  const std::uint64_t raw = t.record.raw_ms;
  const BuffKey& k = t.key;
  // Every raw value near a known duration is taken as a full refresh here, before the
  // cumulative reading below could see it.
  if (raw <= kLongestSyncedRaw) {
    const auto* known = known_of(t.s, k.skill_code);
    if (const auto full = known ? nearest_known_duration(*known, raw) : std::nullopt) {
      t.line("[METER-BUFF] sync raw matches known skill duration target={} actor={} skill={} "
             "raw={} known={}",
             k.target_id, k.actor_id, k.skill_code, raw, *full);
      return {*full};
    }
  }
  if (clock.remain) return {*clock.remain, true};
  if (clock.any_in_window && raw <= add_saturating(clock.largest_in_window, kRemainingSlack))
    return {raw};
  const auto base = t.s.buff_base_ms.find(k);
  if (base == t.s.buff_base_ms.end()) {
    if (raw <= kLongestBaselessRaw) return {raw};
    t.line("[METER-BUFF] no-base large duration ignored target={} actor={} skill={} raw={}",
           k.target_id, k.actor_id, k.skill_code, raw);
    return {0};
  }
  const std::uint64_t b = base->second;
  if (b == 0 || raw <= b) return {raw};
  const std::uint64_t age = raw - b;
  const std::uint64_t remain = b > age ? b - age : 0;
  t.line("[METER-BUFF] cumulative capped target={} actor={} skill={} raw={} base={} age={} "
         "remain={}",
         k.target_id, k.actor_id, k.skill_code, raw, b, age, remain);
  return {remain, true};
}

// Keeps the key in the first-seen order; beyond the limit the oldest key leaves every table,
// and its skill code's known durations go with it.
void keep_key_order(CombatState& s, const BuffKey& key, bool first_seen) {
  if (first_seen) s.buff_key_order.push_back(key);
  while (s.buff_key_order.size() > kBuffKeyLimit) {
    const BuffKey old = s.buff_key_order.front();
    s.buff_key_order.pop_front();
    s.buff_intervals.erase(old);
    s.buff_base_ms.erase(old);
    s.buff_last_raw_ms.erase(old);
    s.buff_trim_end_ms.erase(old);
    s.buff_layers.erase(old);
    s.buff_known_durations.erase(old.skill_code);
  }
}

void update_interval(Tracking& t, const Effective& eff, std::uint64_t end) {
  std::optional<std::uint64_t> trim_end;
  if (const auto found = t.s.buff_trim_end_ms.find(t.key); found != t.s.buff_trim_end_ms.end()) {
    trim_end = found->second;
    t.s.buff_trim_end_ms.erase(found);
  }
  auto& intervals = t.s.buff_intervals[t.key];
  const std::uint64_t previous_end = intervals.empty() ? 0 : intervals.back().end_ms;
  if (intervals.empty() || t.now > add_saturating(previous_end, kExtendWithin)) {
    intervals.push_back({t.now, end});
  } else {
    std::uint64_t& last_end = intervals.back().end_ms;
    const std::uint64_t raw = t.record.raw_ms;
    const bool remaining_time = !t.record.fresh && !eff.capped &&
                                raw >= kShortestLearnedOffsetRaw && raw <= kLongestSyncedRaw;
    const std::uint64_t candidate = trim_end ? std::max(end, *trim_end) : end;
    if (remaining_time && trim_end && candidate < last_end) {
      t.line("[METER-BUFF] interval trimmed by known duration target={} skill={} was_in={}ms "
             "now_in={}ms",
             t.key.target_id, t.key.skill_code, signed_difference(last_end, t.now),
             signed_difference(candidate, t.now));
      last_end = candidate;
    } else {
      last_end = std::max(end, last_end);
    }
  }
  while (intervals.size() > kIntervalsPerKey)
    intervals.pop_front();
  if (eff.capped) t.s.buff_trim_end_ms[t.key] = previous_end;
}

void update_layers(Tracking& t, std::uint64_t eff) {
  auto found = t.s.buff_layers.find(t.key);
  if (found != t.s.buff_layers.end())
    std::erase_if(found->second, [&](const BuffLayer& l) {
      return add_saturating(l.applied_ms, l.duration_ms) <= t.now;
    });
  if (eff == 0) return;
  auto& layers = found != t.s.buff_layers.end() ? found->second : t.s.buff_layers[t.key];
  const bool append =
      t.record.fresh
          ? layers.empty() || t.now - std::min(t.now, layers.back().applied_ms) >= kFreshLayerGap
          : layers.empty();
  if (append) layers.push_back({t.now, eff});
  while (layers.size() > kLayersPerKey)
    layers.pop_front();
}

BuffEvent state_of(const CombatState& s, const BuffKey& key, std::uint64_t now) {
  BuffEvent out{key.target_id, key.actor_id, key.skill_code};
  if (const auto found = s.buff_intervals.find(key);
      found != s.buff_intervals.end() && !found->second.empty()) {
    out.last_start_ms = found->second.back().start_ms;
    for (const BuffInterval& interval : found->second) {
      out.last_end_ms = std::max(out.last_end_ms, interval.end_ms);
      out.active = out.active || add_saturating(interval.end_ms, kActiveAfterEnd) > now;
    }
  }
  out.stack = count_live_layers(s, key, now);
  return out;
}

} // namespace

std::int64_t signed_difference(std::uint64_t a, std::uint64_t b) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (a >= b) return static_cast<std::int64_t>(std::min(a - b, kMax));
  return -static_cast<std::int64_t>(std::min(b - a, kMax));
}

std::optional<std::uint64_t> nearest_known_duration(const std::set<std::uint64_t>& known,
                                                    std::uint64_t raw_ms) {
  if (known.contains(raw_ms)) return raw_ms;
  std::optional<std::uint64_t> best;
  for (const std::uint64_t k : known) {
    const std::uint64_t gap = distance(k, raw_ms);
    if (gap <= std::max<std::uint64_t>(k / 40, 150) && (!best || gap < distance(*best, raw_ms)))
      best = k;
  }
  return best;
}

std::uint32_t count_live_layers(const CombatState& s, const BuffKey& key, std::uint64_t now_ms) {
  const auto found = s.buff_layers.find(key);
  if (found == s.buff_layers.end()) return 1;
  const auto live = std::ranges::count_if(found->second, [&](const BuffLayer& l) {
    return add_saturating(l.applied_ms, l.duration_ms) > now_ms;
  });
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(live), 1);
}

BuffEvent track_buff_interval(MeterStore& store, const BuffRecord& record) {
  return store.with_state([&](CombatState& s) {
    Tracking t{
        store, s, record, {record.target_id, record.actor_id, record.skill_code}, now_unix_ms()};
    const BuffKey& k = t.key;
    const std::uint64_t raw = record.raw_ms;
    if (k.target_id == k.actor_id && !s.class_by_actor.contains(k.actor_id))
      if (const auto job = class_from_skill_code(k.skill_code))
        s.class_by_actor.insert(k.actor_id, std::string(*job));
    const bool implausible = raw > kImplausibleAbove;
    if (implausible)
      t.line("[METER-BUFF] implausible duration ignored target={} actor={} skill={} raw={} "
             "fresh={} limit={}",
             k.target_id, k.actor_id, k.skill_code, raw, record.fresh, kImplausibleAbove);
    // Every key of the first-seen order has its previous raw value, and only those.
    const auto last_raw = s.buff_last_raw_ms.find(k);
    const bool first_seen = last_raw == s.buff_last_raw_ms.end();
    if (!record.fresh && raw >= kShortestNewCycleRaw && !first_seen && raw < last_raw->second) {
      s.buff_base_ms[k] = raw;
      t.line("[METER-BUFF] new cycle detected (cumulative went back) target={} actor={} skill={} "
             "raw={} last={}",
             k.target_id, k.actor_id, k.skill_code, raw, last_raw->second);
    }
    s.buff_last_raw_ms[k] = raw;
    if (record.fresh && !implausible) learn_duration(t);

    LayerClock clock;
    if (!record.fresh && raw >= kShortestLayerClockRaw && !implausible) clock = read_layer_clock(t);
    const std::optional<std::uint64_t> expiry =
        record.server_expiry_ms && valid_server_time(*record.server_expiry_ms)
            ? record.server_expiry_ms
            : std::nullopt;
    if (expiry && record.fresh && raw >= kShortestLearnedOffsetRaw && !implausible)
      learn_clock_offset(t, *expiry);
    const std::optional<std::uint64_t> server_left =
        expiry ? server_time_left(t, *expiry) : std::nullopt;

    Effective eff;
    if (implausible)
      eff = {0};
    else if (server_left)
      eff = {*server_left};
    else if (record.fresh)
      eff = {raw};
    else
      eff = refresh_duration(t, clock);
    const std::uint64_t end = add_saturating(t.now, eff.ms);

    keep_key_order(s, k, first_seen);
    if (base::DEBUG_MODE) {
      const auto base = s.buff_base_ms.find(k);
      base::debug_log("[METER-BUFF-TRACE] target={} skill={} fresh={} raw={} base={} effective={}",
                      k.target_id, k.skill_code, record.fresh, raw,
                      base == s.buff_base_ms.end() ? 0 : base->second, eff.ms);
    }
    update_interval(t, eff, end);
    update_layers(t, eff.ms);
    return state_of(s, k, now_unix_ms());
  });
}

} // namespace qnvx::meter
