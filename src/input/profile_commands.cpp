#include "input/profile_commands.h"

#include <algorithm>
#include <expected>
#include <optional>

#include "base/utf8.h"
#include "capture/character_names.h"
#include "input/engine_context.h"
#include "input/engine_snapshot.h"
#include "input/sequence_player.h"

namespace qnvx::input {
namespace {

using Checked = std::expected<bool, std::string>;

// The mutation sequence of every profile command; with a cause, the playing sequence ends
// after the announcement.
Status change_profiles(platform::AppShell& shell, const CheckedChange& change,
                       std::optional<std::string_view> cancel_cause = std::nullopt) {
  auto saved = engine_context().change_and_save_checked(change);
  if (!saved) return std::unexpected(saved.error());
  announce_config_changed(shell);
  if (cancel_cause) cancel_sequence(*cancel_cause);
  return {};
}

} // namespace

Status switch_profile(platform::AppShell& shell, std::uint64_t index) {
  const EngineContext context = engine_context();
  return change_profiles(
      shell,
      [&](base::AppConfig& config) -> Checked {
        if (index >= config.profiles.size())
          return std::unexpected(context.message_text("err.profile_missing"));
        config.active_profile = index;
        return true;
      },
      "profile-switch");
}

Status new_profile(platform::AppShell& shell, std::string name) {
  return change_profiles(
      shell,
      [&](base::AppConfig& config) -> Checked {
        config.profiles.push_back({std::move(name), {}, "lghub", {}});
        config.active_profile = config.profiles.size() - 1;
        return true;
      },
      "profile-new");
}

Status rename_profile(platform::AppShell& shell, std::uint64_t index, std::string_view name) {
  const EngineContext context = engine_context();
  const std::string trimmed(capture::trim_white_space(name));
  if (trimmed.empty()) return fail(context.message_text("toast.scheme.name.required"));
  if (base::utf8_code_points(trimmed).size() > kMaxProfileNameCharacters)
    return fail(context.message_text("err.profile_name_len"));
  return change_profiles(shell, [&](base::AppConfig& config) -> Checked {
    std::vector<base::Profile>& profiles = config.profiles;
    if (index >= profiles.size())
      return std::unexpected(context.message_text("err.profile_missing"));
    for (std::size_t i = 0; i < profiles.size(); ++i)
      if (i != index && profiles[i].name == trimmed)
        return std::unexpected(context.message_format("err.profile_name_dup", {{"k", trimmed}}));
    profiles[index].name = trimmed;
    return true;
  });
}

Status delete_profile(platform::AppShell& shell, std::uint64_t index) {
  const EngineContext context = engine_context();
  return change_profiles(
      shell,
      [&](base::AppConfig& config) -> Checked {
        std::vector<base::Profile>& profiles = config.profiles;
        if (profiles.size() <= 1) return std::unexpected(context.message_text("err.keep_one"));
        if (index < profiles.size())
          profiles.erase(profiles.begin() + static_cast<std::ptrdiff_t>(index));
        config.active_profile = std::min<std::uint64_t>(config.active_profile, profiles.size() - 1);
        return true;
      },
      "profile-delete");
}

Status save_profile(platform::AppShell& shell, std::string name) {
  return change_profiles(shell, [&](base::AppConfig& config) -> Checked {
    std::vector<base::Profile>& profiles = config.profiles;
    if (profiles.empty()) {
      profiles.push_back(base::default_profile());
      config.active_profile = 0;
    }
    const std::size_t active = std::min<std::size_t>(config.active_profile, profiles.size() - 1);
    const base::Profile source = profiles[active];
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      if (i == active || profiles[i].name != name) continue;
      profiles[i].keys = source.keys;
      profiles[i].backend = source.backend;
      return true;
    }
    profiles.push_back({std::move(name), source.keys, source.backend, source.sequences});
    config.active_profile = profiles.size() - 1;
    return true;
  });
}

} // namespace qnvx::input
