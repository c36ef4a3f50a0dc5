// kill_feed.h - the feed of recorded kills and the main actor's kill streak: kills no more
// than 60 s apart, ended by a later kill (which starts a new one), a lapse that is noticed,
// the main actor's death or a fight reset. Both lists keep their last 50 kills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meter/pvp.h"

namespace qnvx::meter {

class MeterStore;

// Feeds the kill; when the killer is the main actor (by his exact name) answers the streak's
// new count.
std::optional<std::uint32_t>
record_kill(MeterStore& store, const std::optional<std::string>& killer, const std::string& victim);

struct KillStreak {
  std::vector<FeedEntry> feed;
  std::uint32_t count = 0;
  bool expired = false; // the streak lapsed and was ended by this call
};
KillStreak current_kill_streak(MeterStore& store);
// Ends the streak whatever its age, answering its count and kills.
KillStreak break_kill_streak(MeterStore& store);

// The name of a streak's size: "single" up to 1, "double", "triple", "quadra", "penta", then
// "rampage" from 6.
std::string_view streak_tier(std::uint32_t count);

} // namespace qnvx::meter
