// sense_watch.h - the buffs and skills the user watches in the battlefield-sense settings, as
// the meter's buff events ask for them.
//
// The settings belong to the application state, which the sense subsystem does not reach: at
// start-up the composition root hands it the function that copies the current sense settings
// (set_sense_settings_source). Without one, nothing is watched.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/sense_config.h"

namespace qnvx::sense {

struct SenseWatchSet {
  bool configured = false; // anything is watched at all
  std::vector<std::uint32_t> excludes;
  std::vector<base::SenseWatchEntry> buffs;
};

void set_sense_settings_source(std::function<base::SenseCfg()> source);
SenseWatchSet sense_watch_set();

} // namespace qnvx::sense
