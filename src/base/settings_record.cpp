#include "base/settings_record.h"

#include <algorithm>

#include "base/json_codec.h"

namespace qnvx::base {

std::string default_chat_hotkey() {
  return "Alt+S";
}

std::vector<std::string> default_chat_presets() {
  return {"集合，准备开怪", "我来拉怪，你们注意输出", "注意躲避，马上 AOE", "治疗看好我"};
}

std::string default_chat_send_mode() {
  return "paste";
}

AppConfig default_app_config() {
  return {};
}

const Profile& active_profile(const AppConfig& config) {
  return config
      .profiles[std::min<std::uint64_t>(config.active_profile, config.profiles.size() - 1)];
}

Profile& active_profile(AppConfig& config) {
  return config
      .profiles[std::min<std::uint64_t>(config.active_profile, config.profiles.size() - 1)];
}

std::expected<AppConfig, std::string> parse_app_config(std::string_view text) {
  auto config = json_form::read_text<AppConfig>(text);
  // A file may hold an empty list; the program indexes the active profile everywhere, so
  // the default profile stands in (in memory only, until the next save).
  if (config && config->profiles.empty()) config->profiles.push_back(default_profile());
  return config;
}

std::string serialize_app_config_pretty(const AppConfig& config) {
  return json_form::write_text(config, json_form::Layout::pretty);
}

std::expected<OverlayPos, std::string> parse_overlay_pos(std::string_view text) {
  return json_form::read_text<OverlayPos>(text);
}

std::string serialize_overlay_pos(const OverlayPos& positions) {
  return json_form::write_text(positions, json_form::Layout::compact);
}

std::expected<WindowState, std::string> parse_window_state(std::string_view text) {
  return json_form::read_text<WindowState>(text);
}

} // namespace qnvx::base
