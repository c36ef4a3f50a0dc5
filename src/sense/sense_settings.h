// sense_settings.h - the battlefield-sense settings as the other subsystems read and change
// them.
//
// The settings belong to the application state, which the sense subsystem does not reach: at
// start-up the composition root hands over the function that copies the current sense
// settings and the one that changes them under the settings lock and saves them.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "base/sense_config.h"

namespace qnvx::sense {

// Runs the change on the sense settings and saves them; the settings after the change, or
// the save's error (the change stays in memory either way).
using SenseSettingsChange = std::function<std::expected<base::SenseCfg, std::string>(
    const std::function<void(base::SenseCfg&)>& change)>;

void set_sense_settings_source(std::function<base::SenseCfg()> source);
void set_sense_settings_change(SenseSettingsChange change);

// A copy of the sense settings; the defaults before a source is set.
base::SenseCfg sense_settings();
// Records the buff window (is_buff) and the cooldown window (is_cd) as open or closed; an
// opening also sets the master switch, a closing never clears it.
std::expected<base::SenseCfg, std::string> set_sense_open_flags(bool is_buff, bool open,
                                                                bool is_cd);

} // namespace qnvx::sense
