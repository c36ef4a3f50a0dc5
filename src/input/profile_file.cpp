#include "input/profile_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <shared_mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/civil_time.h"
#include "base/json_codec.h"
#include "capture/character_names.h"
#include "input/engine_context.h"
#include "input/engine_snapshot.h"
#include "input/key_commands.h"
#include "input/key_names.h"
#include "input/sequence_commands.h"
#include "platform/files.h"
#include "platform/services.h"

namespace qnvx::input {
namespace {

using base::json_form::Node;

constexpr std::string_view kAppName = "aionTessavo";
constexpr std::uint64_t kFileVersion = 1;
constexpr std::string_view kFilterName = "aionTessavo 宏方案 / .tqmacro";
constexpr std::string_view kUnnamed = "导入方案";

platform::DialogAnswer pick_macro_save_path() {
  return platform::file_dialogs().save_file(
      {.title = "导出方案",
       .filters = {{std::string(kFilterName), {"*.tqmacro"}}},
       .folder = std::nullopt,
       .file_name = "aionTessavo-macro-" + base::utc_stamp_compact() + ".tqmacro"});
}

platform::DialogAnswer pick_macro_open_path() {
  return platform::file_dialogs().open_file(
      {.title = "导入方案",
       .filters = {{std::string(kFilterName), {"*.tqmacro", "*.json"}}},
       .folder = std::nullopt,
       .file_name = {}});
}

// The path the dialog chose; its failure's text, or "cancelled".
std::expected<std::filesystem::path, std::string> chosen_path(platform::DialogAnswer answer) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!*answer) return std::unexpected(std::string("cancelled"));
  return std::move(**answer);
}

std::expected<std::string, std::string> read_macro_file(const std::filesystem::path& path,
                                                        const EngineContext& context) {
  const auto read_error = [&](std::string_view why) {
    return std::unexpected(fmt::format("读取方案文件失败（{}）: {}", path.string(), why));
  };
  auto text = platform::read_file(path, kMaxProfileFileBytes);
  if (!text && text.error().too_large)
    return std::unexpected(context.message_text("macro.import.badfile"));
  if (!text) return read_error(text.error().text);
  if (!base::json_form::valid_utf8(*text)) return read_error("stream did not contain valid UTF-8");
  return std::move(*text);
}

// The last member of this key, as a map of the document would keep it.
const Node* member(const Node& object, std::string_view key) {
  const auto found = std::ranges::find(object.members.rbegin(), object.members.rend(), key,
                                       &base::json_form::Member::key);
  return found == object.members.rend() ? nullptr : &found->value;
}

bool names_key(std::string_view key) {
  return parse_key_name(key).has_value() || is_mouse_button_name(key);
}

std::optional<std::string> validate_imported_profile(const base::Profile& profile,
                                                     const EngineContext& context) {
  const auto invalid_key = [&] { return context.message_text("err.invalid_key"); };
  if (!std::ranges::all_of(profile.keys, names_key, &base::KeyConfig::key)) return invalid_key();
  if (profile.sequences.size() > kMaxSequences) return context.message_text("macro.import.badfile");
  for (const base::SkillSequenceConfig& sequence : profile.sequences) {
    if (sequence.steps.size() > kMaxSteps) return context.message_text("macro.import.badfile");
    if (!sequence.triggerKey.empty() && !names_key(sequence.triggerKey)) return invalid_key();
    if (!std::ranges::all_of(sequence.steps, names_key, &base::SkillSequenceStep::key))
      return invalid_key();
  }
  if (profile.backend != "lghub" && profile.backend != "vendor")
    return context.message_text("err.std_only");
  return std::nullopt;
}

void store_canonical_name(std::string& key) {
  if (auto name = canonical_key_name(key)) key = std::move(*name);
}

// A checked profile as the key and sequence commands would have stored it.
base::Profile stored_profile(base::Profile profile) {
  for (base::KeyConfig& entry : profile.keys) {
    store_canonical_name(entry.key);
    apply_key_update(
        entry, {entry.interval_ms, entry.humanize, entry.jitter_ms, entry.mode, entry.tap_count});
  }
  for (base::SkillSequenceConfig& sequence : profile.sequences) {
    sequence = normalize_sequence(std::move(sequence));
    store_canonical_name(sequence.triggerKey);
    for (base::SkillSequenceStep& step : sequence.steps)
      store_canonical_name(step.key);
  }
  return profile;
}

} // namespace

std::string profile_file_text(const base::Profile& profile) {
  // nlohmann::json keeps object keys sorted, at every level.
  nlohmann::json document;
  document["app"] = kAppName;
  document["profile"] = base::serialize_profile(profile);
  document["v"] = kFileVersion;
  return document.dump(2);
}

std::expected<base::Profile, std::string> read_profile_file(std::string_view text) {
  const EngineContext context = engine_context();
  const std::string badfile = context.message_text("macro.import.badfile");
  auto document = base::json_form::parse_text(text);
  if (!document)
    return std::unexpected(fmt::format("{}（JSON 解析失败: {}）", badfile, document.error()));
  const Node* app = document->type == Node::Type::object ? member(*document, "app") : nullptr;
  if (!app || app->type != Node::Type::string || app->text != kAppName)
    return std::unexpected(badfile);
  const Node* version = member(*document, "v");
  if (version && version->type == Node::Type::unsigned_int && version->unsigned_int > kFileVersion)
    return std::unexpected(context.message_text("macro.import.badver"));
  const Node* profile_member = member(*document, "profile");
  auto profile =
      base::json_form::Codec<base::Profile>::read(profile_member ? *profile_member : Node{});
  if (!profile)
    return std::unexpected(fmt::format("{}（方案字段不完整: {}）", badfile, profile.error()));
  if (auto refused = validate_imported_profile(*profile, context)) return std::unexpected(*refused);
  return stored_profile(std::move(*profile));
}

std::string unique_profile_name(const std::vector<base::Profile>& profiles,
                                std::string_view wanted) {
  std::string base_name(capture::trim_white_space(wanted));
  if (base_name.empty()) base_name = kUnnamed;
  const auto taken = [&](const std::string& name) {
    return std::ranges::find(profiles, name, &base::Profile::name) != profiles.end();
  };
  if (!taken(base_name)) return base_name;
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = fmt::format("{} ({})", base_name, n);
    if (!taken(candidate)) return candidate;
  }
  return fmt::format("{} ({})", base_name, base::utc_stamp_compact());
}

std::expected<std::string, std::string> export_profile(std::uint64_t index) {
  const EngineContext context = engine_context();
  base::Profile profile;
  {
    std::shared_lock lock(context.config_mutex);
    const std::vector<base::Profile>& profiles = context.config.profiles;
    profile = profiles[std::min<std::uint64_t>(index, profiles.size() - 1)];
  }
  const std::string text = profile_file_text(profile);
  auto path = chosen_path(pick_macro_save_path());
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto written = platform::write_file_atomic(*path, text); !written)
    return std::unexpected(std::move(written.error()));
  return context.message_format("macro.export.done", {{"name", profile.name}});
}

std::expected<std::string, std::string> import_profile(platform::AppShell& shell) {
  const EngineContext context = engine_context();
  auto path = chosen_path(pick_macro_open_path());
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_macro_file(*path, context);
  if (!text) return std::unexpected(std::move(text.error()));
  auto profile = read_profile_file(*text);
  if (!profile) return std::unexpected(std::move(profile.error()));
  std::string name;
  auto saved = context.change_and_save_checked(
      [&](base::AppConfig& config) -> std::expected<bool, std::string> {
        name = unique_profile_name(config.profiles, profile->name);
        profile->name = name;
        config.profiles.push_back(std::move(*profile));
        config.active_profile = config.profiles.size() - 1;
        return true;
      });
  if (!saved) return std::unexpected(std::move(saved.error()));
  announce_config_changed(shell);
  return context.message_format("macro.import.done", {{"name", name}});
}

} // namespace qnvx::input
