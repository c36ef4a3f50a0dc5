#include "base/profile_records.h"

#include "base/json_codec.h"

namespace qnvx::base {

std::string default_pvp_mode_hotkey() {
  return "Ctrl+Alt+P";
}

Profile default_profile() {
  Profile profile;
  profile.name = "默认方案";
  profile.backend = "lghub";
  return profile;
}

HotkeyBindings default_hotkey_bindings() {
  HotkeyBindings bindings;
  bindings.toggle = "F10";
  bindings.summon = "Ctrl+Alt+Z";
  bindings.meterOverlay = "Alt+H";
  bindings.meterReset = "Alt+R";
  bindings.meterLock = "Alt+L";
  return bindings;
}

std::string serialize_skill_sequence(const SkillSequenceConfig& sequence) {
  return json_form::write_text(sequence, json_form::Layout::compact);
}

nlohmann::json serialize_profile(const Profile& profile) {
  return json_form::to_value(profile);
}

nlohmann::json seq_step_action_text(SeqStepAction action) {
  return json_form::to_value(action);
}

} // namespace qnvx::base
