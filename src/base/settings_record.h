// settings_record.h - the user settings (config.json) and the two small window files.
//
// `AppConfig` holds 23 fields in the order of the written file. It is read from JSON text
// with any values its types allow (nothing is clamped on reading) and written pretty.
// `OverlayPos` (overlay-pos.json) remembers overlay window positions by label and
// `WindowState` (window-state.json) the main window's size; both are written compact.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_form.h"
#include "base/profile_records.h"
#include "base/sense_config.h"

namespace qnvx::base {

std::string default_chat_hotkey();               // "Alt+S"
std::vector<std::string> default_chat_presets(); // the four quick-chat phrases
std::string default_chat_send_mode();            // "paste"

struct AppConfig {
  // Never empty in a record that is in use: every user of the active profile indexes it.
  std::vector<Profile> profiles = {default_profile()};
  std::uint64_t active_profile = 0; // an index past the end means the last profile
  std::optional<std::array<double, 2>> ball_position; // [x, y]
  bool direction_monitor = true;
  std::optional<double> ball_size;
  std::optional<bool> ball_locked;
  std::optional<bool> ball_click_through;
  std::optional<bool> highlight_click_through;
  std::optional<SkillSequenceConfig> skill_sequence; // the single sequence of older files
  bool chat_bar_enabled = true;
  std::string chat_hotkey = default_chat_hotkey();
  std::vector<std::string> chat_presets = default_chat_presets();
  std::uint64_t chat_max_len = 100;
  std::string chat_send_mode = default_chat_send_mode(); // "paste" or "char"
  std::uint64_t chat_activate_ms = 200;
  std::uint64_t chat_step_ms = 200;
  std::uint64_t chat_ime_wait_ms = 200;
  std::uint64_t chat_enter_hold_ms = 100;
  bool chat_esc_first = false;
  bool debug_mode = false;
  HotkeyBindings hotkey_bindings = default_hotkey_bindings();
  base::SenseCfg sense;
  std::optional<std::string> region_override;
  bool operator==(const AppConfig&) const = default;
};

struct OverlayPos {
  std::map<std::string, std::array<double, 2>> pos; // window label -> [x, y], logical pixels
  bool operator==(const OverlayPos&) const = default;
};

struct WindowState {
  double w = 0; // logical pixels
  double h = 0;
  std::uint32_t v = 0; // 2 in what this program writes
  bool operator==(const WindowState&) const = default;
};

AppConfig default_app_config();

// The profile at min(active_profile, profiles - 1).
const Profile& active_profile(const AppConfig& config);
Profile& active_profile(AppConfig& config);

// Reads config.json's text. A record whose profile list is empty gets the default profile.
std::expected<AppConfig, std::string> parse_app_config(std::string_view text);
std::string serialize_app_config_pretty(const AppConfig& config);

std::expected<OverlayPos, std::string> parse_overlay_pos(std::string_view text);
std::string serialize_overlay_pos(const OverlayPos& positions);

std::expected<WindowState, std::string> parse_window_state(std::string_view text);

constexpr auto json_form_of(std::type_identity<AppConfig>) {
  using namespace json_form;
  using C = AppConfig;
  return record(
      "AppConfig", required("profiles", &C::profiles),
      required("active_profile", &C::active_profile),
      with_default("ball_position", &C::ball_position),
      with_default("direction_monitor", &C::direction_monitor),
      with_default("ball_size", &C::ball_size), with_default("ball_locked", &C::ball_locked),
      with_default("ball_click_through", &C::ball_click_through),
      with_default("highlight_click_through", &C::highlight_click_through),
      with_default("skill_sequence", &C::skill_sequence),
      with_default("chat_bar_enabled", &C::chat_bar_enabled),
      with_default("chat_hotkey", &C::chat_hotkey), with_default("chat_presets", &C::chat_presets),
      with_default("chat_max_len", &C::chat_max_len),
      with_default("chat_send_mode", &C::chat_send_mode),
      with_default("chat_activate_ms", &C::chat_activate_ms),
      with_default("chat_step_ms", &C::chat_step_ms),
      with_default("chat_ime_wait_ms", &C::chat_ime_wait_ms),
      with_default("chat_enter_hold_ms", &C::chat_enter_hold_ms),
      with_default("chat_esc_first", &C::chat_esc_first),
      with_default("debug_mode", &C::debug_mode),
      with_default("hotkey_bindings", &C::hotkey_bindings), with_default("sense", &C::sense),
      with_default("region_override", &C::region_override));
}

constexpr auto json_form_of(std::type_identity<OverlayPos>) {
  using namespace json_form;
  return record("OverlayPos", with_default("pos", &OverlayPos::pos));
}

constexpr auto json_form_of(std::type_identity<WindowState>) {
  using namespace json_form;
  return record("WindowState", required("w", &WindowState::w), required("h", &WindowState::h),
                with_default("v", &WindowState::v));
}

} // namespace qnvx::base
