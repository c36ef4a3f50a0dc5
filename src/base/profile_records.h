// profile_records.h - key-repeat profiles, their keys and skill sequences, and the hotkeys.
//
// Plain values kept in the settings (settings_record.h), sent to the pages in the key
// engine's snapshot, received from pages and kept in profile files. They check nothing:
// the key engine gives texts and numbers their meaning and the commands apply the limits.
// Their JSON forms are declared below and read and written by json_codec.h: KeyConfig has
// snake_case keys, the sequence and hotkey records camelCase ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_form.h"

namespace qnvx::base {

struct KeyConfig {
  std::string key; // key or mouse-button name
  std::uint64_t interval_ms = 0;
  bool humanize = false; // the period varies at random
  std::uint64_t jitter_ms = 0;
  std::string mode = "hold";   // "hold", "tap" or "both"
  std::uint64_t tap_count = 5; // presses of mode "both"
  bool operator==(const KeyConfig&) const = default;
};

enum class SeqStepAction : std::uint8_t { tap, down, up };

struct SkillSequenceStep {
  std::string key;
  std::uint32_t delayMs = 0;
  SeqStepAction action = SeqStepAction::tap;
  bool operator==(const SkillSequenceStep&) const = default;
};

struct SkillSequenceConfig {
  bool enabled = false;
  std::string triggerKey;
  std::vector<SkillSequenceStep> steps;
  bool humanize = true;
  std::optional<std::uint32_t> loopCount; // rounds in trigger mode "toggle"
  std::string name;                       // empty: unnamed
  std::string triggerMode;                // "toggle"; any other text acts as "hold"
  bool operator==(const SkillSequenceConfig&) const = default;
};

struct Profile {
  std::string name;
  std::vector<KeyConfig> keys;
  std::string backend; // "lghub" (G HUB virtual keyboard) or "vendor" (input injection)
  std::vector<SkillSequenceConfig> sequences;
  bool operator==(const Profile&) const = default;
};

std::string default_pvp_mode_hotkey(); // "Ctrl+Alt+P"

// Key combinations such as "Ctrl+Alt+Z".
struct HotkeyBindings {
  std::string toggle;       // start or stop the key engine
  std::string summon;       // show or hide the main window
  std::string meterOverlay; // show or hide the meter window
  std::string meterReset;
  std::string meterLock;
  std::string pvpMode = default_pvp_mode_hotkey();
  bool operator==(const HotkeyBindings&) const = default;
};

// "默认方案", no keys, backend "lghub", no sequences.
Profile default_profile();
// F10, Ctrl+Alt+Z, Alt+H, Alt+R, Alt+L, Ctrl+Alt+P.
HotkeyBindings default_hotkey_bindings();

// One sequence as compact JSON text, its keys in the order of the settings file.
std::string serialize_skill_sequence(const SkillSequenceConfig& sequence);
// A profile as a JSON value, for the engine snapshot and the profile file.
nlohmann::json serialize_profile(const Profile& profile);
// "tap", "down" or "up" as a JSON string.
nlohmann::json seq_step_action_text(SeqStepAction action);

constexpr auto json_form_of(std::type_identity<KeyConfig>) {
  using namespace json_form;
  return record(
      "KeyConfig", required("key", &KeyConfig::key),
      required("interval_ms", &KeyConfig::interval_ms), required("humanize", &KeyConfig::humanize),
      required("jitter_ms", &KeyConfig::jitter_ms), with_default("mode", &KeyConfig::mode),
      with_default("tap_count", &KeyConfig::tap_count));
}

constexpr auto json_form_of(std::type_identity<SeqStepAction>) {
  return json_form::variants<SeqStepAction>("tap", "down", "up");
}

constexpr auto json_form_of(std::type_identity<SkillSequenceStep>) {
  using namespace json_form;
  return record("SkillSequenceStep", required("key", &SkillSequenceStep::key),
                required("delayMs", &SkillSequenceStep::delayMs),
                with_default("action", &SkillSequenceStep::action));
}

constexpr auto json_form_of(std::type_identity<SkillSequenceConfig>) {
  using namespace json_form;
  using S = SkillSequenceConfig;
  return record("SkillSequenceConfig", required("enabled", &S::enabled),
                required("triggerKey", &S::triggerKey), required("steps", &S::steps),
                with_default("humanize", &S::humanize), with_default("loopCount", &S::loopCount),
                with_default("name", &S::name), with_default("triggerMode", &S::triggerMode));
}

constexpr auto json_form_of(std::type_identity<Profile>) {
  using namespace json_form;
  return record("Profile", required("name", &Profile::name), required("keys", &Profile::keys),
                required("backend", &Profile::backend),
                with_default("sequences", &Profile::sequences));
}

constexpr auto json_form_of(std::type_identity<HotkeyBindings>) {
  using namespace json_form;
  using H = HotkeyBindings;
  return record("HotkeyBindings", required("toggle", &H::toggle), required("summon", &H::summon),
                required("meterOverlay", &H::meterOverlay), required("meterReset", &H::meterReset),
                required("meterLock", &H::meterLock), with_default("pvpMode", &H::pvpMode));
}

} // namespace qnvx::base
