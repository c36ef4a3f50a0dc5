#include "capture/region.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "platform/process.h"

namespace qnvx::capture {
namespace {

constexpr std::uint8_t kUnset = 0xFF;
std::atomic<std::uint8_t> GAME_REGION{kUnset};

// REGION_DECISION: written once, by the caller whose set of GAME_REGION took effect.
std::atomic<bool> decision_set{false};
RegionDecision decision_value{"", GameRegion::Kr, false};

// What happened once since the last reset: the lines written and the process probe with its
// finding (CMDLINE_REGION). Guarded by ONCE_MUTEX, which the probe holds while it runs.
struct RegionOnce {
  bool reported = false;
  bool unknown_logged = false;
  bool probed = false;
  std::optional<GameRegion> cmdline_region;
};
std::mutex ONCE_MUTEX;
RegionOnce ONCE;

// Runs `body` the first time `done` is seen unset since the last reset.
template <typename Body> void once(bool RegionOnce::*done, Body body) {
  std::lock_guard lock(ONCE_MUTEX);
  if (std::exchange(ONCE.*done, true)) return;
  body();
}

constexpr std::array<std::string_view, 3> kVariantNames{"Kr", "Tw", "Global"};
constexpr std::array<std::string_view, 3> kClientCodes{"A2_KR", "A2_TW", "A2_WW"};

// Sets GAME_REGION; when this call set it, also REGION_DECISION.
bool set_region(GameRegion region, std::string_view source, bool upgraded) {
  std::uint8_t unset = kUnset;
  if (!GAME_REGION.compare_exchange_strong(unset, static_cast<std::uint8_t>(region))) return false;
  decision_value = {source, region, upgraded};
  decision_set.store(true, std::memory_order_release);
  return true;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Double quotes, then single quotes, trimmed from both ends.
std::string_view trim_quotes(std::string_view s) {
  for (char q : {'"', '\''}) {
    while (!s.empty() && s.front() == q)
      s.remove_prefix(1);
    while (!s.empty() && s.back() == q)
      s.remove_suffix(1);
  }
  return s;
}

std::optional<GameRegion> region_of_code_prefix(std::string_view upper) {
  for (std::size_t i = 0; i < kClientCodes.size(); ++i)
    if (upper.starts_with(kClientCodes[i])) return static_cast<GameRegion>(i);
  return std::nullopt;
}

std::optional<GameRegion> probe_region_from_processes() {
  once(&RegionOnce::probed, [] {
    std::string miss;
    auto lines = platform::process_command_lines();
    if (!lines || lines->empty()) {
      miss = "EnumProcesses 无输出";
    } else {
      ONCE.cmdline_region = region_of_clients(*lines, miss);
    }
    if (!ONCE.cmdline_region)
      base::debug_log("[REGION] cmdline-probe 未命中：{}（降级为 sid/Unknown）", miss);
  });
  std::lock_guard lock(ONCE_MUTEX);
  return ONCE.cmdline_region;
}

} // namespace

std::optional<GameRegion> game_region() {
  const std::uint8_t v = GAME_REGION.load();
  if (v == kUnset) return std::nullopt;
  return static_cast<GameRegion>(v);
}

std::optional<RegionDecision> region_decision() {
  if (!decision_set.load(std::memory_order_acquire)) return std::nullopt;
  return decision_value;
}

void current_region() {
  auto decision = region_decision();
  if (!decision) return;
  once(&RegionOnce::reported, [&] {
    base::debug_log("[REGION] {}={} source={}", decision->upgraded ? "upgraded" : "detected",
                    kVariantNames[static_cast<std::size_t>(decision->region)], decision->source);
  });
}

void decide_region(const std::optional<std::string>& region_override) {
  if (game_region()) return current_region();
  if (region_override) {
    if (auto region = parse_region_override(*region_override)) {
      set_region(*region, "config", false);
      return current_region();
    }
    base::debug_log("[REGION] 配置 region_override={} 非法（只认 kr/tw/global），忽略",
                    *region_override);
  }
  if (auto region = probe_region_from_processes()) {
    set_region(*region, "cmdline", false);
    return current_region();
  }
  once(&RegionOnce::unknown_logged,
       [] { base::debug_log_str("[REGION] detected=Unknown source=unknown"); });
}

void reset_region_decision() {
  decision_set.store(false, std::memory_order_release);
  GAME_REGION.store(kUnset);
  std::lock_guard lock(ONCE_MUTEX);
  ONCE = {};
}

void decide_region_from_server_id(std::uint32_t server_id) {
  if (server_id == kKoreanServerId && !game_region()) set_region(GameRegion::Kr, "sid", true);
  current_region();
}

std::optional<GameRegion> parse_region_override(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string value =
      ascii_lower(text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1));
  constexpr std::array<std::string_view, 3> kOverrides{"kr", "tw", "global"};
  for (std::size_t i = 0; i < kOverrides.size(); ++i)
    if (value == kOverrides[i]) return static_cast<GameRegion>(i);
  return std::nullopt;
}

bool is_gameid_key(std::string_view token) {
  std::string reduced;
  for (char c : trim_quotes(token))
    if (std::isalnum(static_cast<unsigned char>(c)))
      reduced += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return reduced.find("gameid") != std::string::npos;
}

std::optional<GameRegion> region_from_value(std::string_view token) {
  const std::string upper = ascii_upper(trim_quotes(token));
  if (upper.size() < 5) return std::nullopt;
  return region_of_code_prefix(upper);
}

CommandLineRegion region_from_command_line(std::string_view text) {
  constexpr std::size_t kLongest = 65'536;
  if (text.empty() || text.size() > kLongest) return {};
  std::vector<std::string_view> tokens;
  for (std::size_t at = 0; at < text.size();) {
    at = text.find_first_not_of(" \t\r\n\f\v", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\f\v", at), text.size());
    tokens.push_back(text.substr(at, end - at));
    at = end;
  }
  std::optional<std::size_t> dash, exe;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!dash && tokens[i].starts_with('-')) dash = i;
    const std::string unquoted = ascii_lower(trim_quotes(tokens[i]));
    if (!exe && unquoted.size() >= 4 && unquoted.ends_with(".exe")) exe = i;
  }
  std::size_t start = tokens.size();
  if (dash && (!exe || *dash <= *exe))
    start = *dash;
  else if (exe)
    start = *exe + 1;

  std::array<bool, 3> primary{}, secondary{};
  for (std::size_t i = start; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    // key=value names the region only under a gameid key; other such tokens are looked at
    // like any other (--server=A2_TW is secondary evidence).
    if (auto eq = token.find('=');
        eq != std::string_view::npos && is_gameid_key(token.substr(0, eq))) {
      if (auto r = region_from_value(token.substr(eq + 1))) primary[std::size_t(*r)] = true;
      continue;
    }
    if (is_gameid_key(token) && i + 1 < tokens.size()) {
      if (auto r = region_from_value(tokens[i + 1])) primary[std::size_t(*r)] = true;
      ++i;
      continue;
    }
    const std::string upper = ascii_upper(trim_quotes(token));
    if (upper.size() >= 6 && upper[5] == '_') {
      if (auto r = region_of_code_prefix(upper)) {
        primary[std::size_t(*r)] = true;
        continue;
      }
    }
    const std::string whole = ascii_upper(token);
    for (std::size_t r = 0; r < kClientCodes.size(); ++r) {
      if (whole.find(kClientCodes[r]) != std::string::npos) {
        secondary[r] = true;
        break;
      }
    }
  }
  const auto named = std::ranges::count(primary, true);
  if (named == 0) return {};
  if (named > 1) return {std::nullopt, true};
  const auto region = static_cast<GameRegion>(std::ranges::find(primary, true) - primary.begin());
  for (std::size_t r = 0; r < secondary.size(); ++r)
    if (secondary[r] && r != std::size_t(region)) return {std::nullopt, true};
  return {region, false};
}

std::optional<GameRegion> region_of_clients(std::span<const std::string> command_lines,
                                            std::string& miss) {
  std::size_t clients = 0;
  std::vector<CommandLineRegion> results;
  for (const auto& line : command_lines) {
    if (ascii_lower(line).find("aion2") == std::string::npos) continue;
    ++clients;
    auto result = region_from_command_line(line);
    if (result.region || result.conflict) results.push_back(result);
  }
  if (!results.empty() && !results.front().conflict &&
      std::ranges::all_of(results, [&](const auto& r) { return r == results.front(); }))
    return results.front().region;
  miss = fmt::format("扫到 {} 个 aion2 进程，没有可用的 A2_KR/A2_TW/A2_WW 证据（或互相冲突）",
                     clients);
  return std::nullopt;
}

} // namespace qnvx::capture
