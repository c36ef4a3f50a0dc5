#include "meter/kill_feed.h"

#include <limits>

#include "base/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

constexpr double kStreakGapS = 60;

bool lapsed(const CombatState& s, double now) {
  return s.streak_last_kill_s > 0 && now - s.streak_last_kill_s > kStreakGapS;
}

void push_capped(std::deque<FeedEntry>& feed, FeedEntry entry) {
  feed.push_back(std::move(entry));
  while (feed.size() > kFeedLimit)
    feed.pop_front();
}

} // namespace

std::optional<std::uint32_t> record_kill(MeterStore& store,
                                         const std::optional<std::string>& killer,
                                         const std::string& victim) {
  const double now = now_unix_s();
  return store.with_state([&](CombatState& s) -> std::optional<std::uint32_t> {
    FeedEntry entry{killer, victim, static_cast<std::uint64_t>(now)};
    push_capped(s.kill_feed, entry);
    if (!s.main_actor_name || !killer || *killer != *s.main_actor_name) return std::nullopt;
    if (lapsed(s, now)) {
      s.streak_count = 0;
      s.streak_feed.clear();
    }
    if (s.streak_count < std::numeric_limits<std::uint32_t>::max()) ++s.streak_count;
    s.streak_last_kill_s = now;
    entry.killer = s.main_actor_name;
    push_capped(s.streak_feed, std::move(entry));
    return s.streak_count;
  });
}

KillStreak current_kill_streak(MeterStore& store) {
  const double now = now_unix_s();
  return store.with_state([&](CombatState& s) {
    if (lapsed(s, now)) {
      s.streak_count = 0;
      s.streak_feed.clear();
      return KillStreak{{}, 0, true};
    }
    return KillStreak{{s.streak_feed.begin(), s.streak_feed.end()}, s.streak_count, false};
  });
}

KillStreak break_kill_streak(MeterStore& store) {
  return store.with_state([](CombatState& s) {
    KillStreak ended{{std::make_move_iterator(s.streak_feed.begin()),
                      std::make_move_iterator(s.streak_feed.end())},
                     s.streak_count,
                     false};
    s.streak_feed.clear();
    s.streak_count = 0;
    s.streak_last_kill_s = 0;
    if (ended.count >= 2 && base::DEBUG_MODE)
      base::debug_log("[KILLSTREAK] broken by death: ended={} (feed {} entries taken)", ended.count,
                      ended.feed.size());
    return ended;
  });
}

std::string_view streak_tier(std::uint32_t count) {
  constexpr std::string_view kTiers[] = {"single", "double", "triple", "quadra", "penta"};
  if (count <= 1) return kTiers[0];
  return count <= 5 ? kTiers[count - 1] : "rampage";
}

} // namespace qnvx::meter
