#include "meter/buff_durations.h"

#include <nlohmann/json.hpp>

#include "base/config_dir.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "base/unusable_file.h"
#include "meter/combat_state.h"
#include "meter/reference_data.h"
#include "platform/files.h"

namespace qnvx::meter {
namespace {

constexpr std::uint64_t kShortestDuration = 300;
constexpr std::uint64_t kLongestDuration = 60'000;
constexpr std::size_t kMaxCodes = 4096;
constexpr std::uint64_t kBuiltinDurations[] = {5000, 9799, 10000};
// 4,096 codes with dozens of durations each stay below 4 MiB; a larger file is not ours.
constexpr std::size_t kDurationsFileCap = 16u << 20;

void add_builtin(KnownDurations& durations) {
  durations[kBuiltinDurationCode].insert(std::begin(kBuiltinDurations),
                                         std::end(kBuiltinDurations));
}

} // namespace

std::filesystem::path buff_durations_path() {
  return base::config_dir() / "buff-durations.json";
}

std::expected<KnownDurations, std::string> parse_buff_durations(std::string_view text) {
  using base::json_form::Node;
  auto document = base::json_form::parse_text(text);
  if (!document) return std::unexpected(std::move(document).error());
  if (document->type != Node::Type::object)
    return base::json_form::invalid_type(*document, "a map");
  KnownDurations durations;
  for (const auto& member : document->members) {
    auto values = base::json_form::Codec<std::vector<std::uint64_t>>::read(member.value);
    if (!values) return std::unexpected(std::move(values).error());
    const auto code = code_from_key(member.key);
    std::set<std::uint64_t> kept;
    for (std::uint64_t d : *values)
      if (d >= kShortestDuration && d <= kLongestDuration) kept.insert(d);
    if (code && !kept.empty() && durations.size() < kMaxCodes)
      durations.insert_or_assign(*code, std::move(kept));
  }
  return durations;
}

LearnedDurations load_buff_durations(const std::filesystem::path& file) {
  LearnedDurations learned;
  auto text = platform::read_file(file, kDurationsFileCap);
  std::expected<KnownDurations, std::string> parsed =
      text ? parse_buff_durations(*text) : std::unexpected(text.error().text);
  if (parsed) {
    learned.durations = std::move(*parsed);
  } else if (text || !text.error().missing) {
    learned.file_unusable = true;
    base::debug_log("[METER-BUFF] learned durations not loaded from {}, copied aside before the "
                    "first rewrite: {}",
                    file.string(), parsed.error());
  }
  add_builtin(learned.durations);
  return learned;
}

std::string buff_durations_text(const KnownDurations& durations) {
  nlohmann::json document = nlohmann::json::object(); // keys sorted as text
  for (const auto& [code, values] : durations)
    if (!values.empty()) document[std::to_string(code)] = values;
  return document.dump(2);
}

Status save_buff_durations(CombatState& state) {
  if (auto made = platform::create_private_dirs(base::config_dir()); !made) return made;
  const std::filesystem::path file = buff_durations_path();
  if (state.buff_durations_file_unusable) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      auto backup = base::keep_unusable_copy(file);
      if (!backup) return fail(backup.error());
      base::debug_log("[METER-BUFF] the unusable {} is kept as {}", file.string(),
                      backup->string());
    }
    state.buff_durations_file_unusable = false;
  }
  return platform::write_file_atomic(file, buff_durations_text(state.buff_known_durations));
}

} // namespace qnvx::meter
