// sense_watch.h - the buffs and skills the user watches in the battlefield-sense settings, as
// the meter's buff events ask for them. Without a settings source nothing is watched.
#pragma once

#include <cstdint>
#include <vector>

#include "base/sense_config.h"
#include "sense/sense_settings.h"

namespace qnvx::sense {

struct SenseWatchSet {
  bool configured = false; // anything is watched at all
  std::vector<std::uint32_t> excludes;
  std::vector<base::SenseWatchEntry> buffs;
};

SenseWatchSet sense_watch_set();

} // namespace qnvx::sense
