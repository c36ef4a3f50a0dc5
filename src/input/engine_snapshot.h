// engine_snapshot.h - the key engine's state and the settings that drive it, as one record
// that the pages receive: polled through get_snapshot and pushed with "config-changed".
//
// It is built from copies taken one lock at a time (the settings, the current key, the
// engine's error text, the run statistics), never two at once. The active profile is the
// one at min(active_profile, profiles - 1), while `activeProfile` gives the stored index.
// Sequences are shown as they play: a loop count of 0 as 1 and above 999 as 999, a trigger
// mode other than exactly "toggle" as "hold".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_form.h"
#include "base/settings_record.h"
#include "input/engine_state.h"
#include "platform/app_shell.h"

namespace qnvx::input {

struct EngineSnapshot {
  std::string phase; // "idle", "running", "stopping" or "error"
  std::optional<std::string> currentKey;
  base::HotkeyBindings hotkeys;
  std::uint64_t activeProfile = 0;
  std::vector<base::Profile> profiles;
  std::optional<std::string> error;
  RunStats stats;
  std::string build;
  bool chatBarEnabled = false;
  std::string chatHotkey;
  std::uint64_t chatActivateMs = 0;
  std::uint64_t chatImeWaitMs = 0;
  std::uint64_t chatStepMs = 0;
  std::uint64_t chatEnterHoldMs = 0;
  bool debugMode = false;
  bool lghubAvailable = false;
  bool directionMonitor = false;
  double ballSize = 72;
  bool ballLocked = false;
  bool ballClickThrough = false;
  std::optional<std::string> characterName; // the capture's main character
  std::vector<base::SkillSequenceConfig> skillSequences;
  std::optional<base::SkillSequenceConfig> skillSequence;
};

EngineSnapshot take_engine_snapshot();
// "config-changed" with the snapshot to every window; a failed emit is ignored.
void announce_config_changed(platform::AppShell& shell);
// The reply of get_snapshot: the snapshot's text in the JSON library's dialect (json_writer.h)
// with the capture's health under "captureHealth", its last member; a panic while building
// it is written to the crash log with the command's name and gives the fallback.
std::string snapshot_with_health(std::string_view command, std::string fallback);

// A sequence as the snapshot shows it.
base::SkillSequenceConfig shown_sequence(base::SkillSequenceConfig sequence);
// The active profile's first enabled sequence, else its first one; none without sequences.
const base::SkillSequenceConfig* lead_sequence(const base::Profile& profile);

constexpr auto json_form_of(std::type_identity<RunStats>) {
  using namespace base::json_form;
  return record("RunStats", required("totalPresses", &RunStats::totalPresses),
                required("runSeconds", &RunStats::runSeconds),
                required("perKey", &RunStats::perKey));
}

constexpr auto json_form_of(std::type_identity<EngineSnapshot>) {
  using namespace base::json_form;
  using S = EngineSnapshot;
  return record(
      "EngineSnapshot", required("phase", &S::phase), required("currentKey", &S::currentKey),
      required("hotkeys", &S::hotkeys), required("activeProfile", &S::activeProfile),
      required("profiles", &S::profiles), required("error", &S::error),
      required("stats", &S::stats), required("build", &S::build),
      required("chatBarEnabled", &S::chatBarEnabled), required("chatHotkey", &S::chatHotkey),
      required("chatActivateMs", &S::chatActivateMs), required("chatImeWaitMs", &S::chatImeWaitMs),
      required("chatStepMs", &S::chatStepMs), required("chatEnterHoldMs", &S::chatEnterHoldMs),
      required("debugMode", &S::debugMode), required("lghubAvailable", &S::lghubAvailable),
      required("directionMonitor", &S::directionMonitor), required("ballSize", &S::ballSize),
      required("ballLocked", &S::ballLocked), required("ballClickThrough", &S::ballClickThrough),
      required("characterName", &S::characterName), required("skillSequences", &S::skillSequences),
      required("skillSequence", &S::skillSequence));
}

} // namespace qnvx::input
