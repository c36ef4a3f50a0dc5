#include "capture/decode_diagnostics.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/config_dir.h"
#include "base/debug_log.h"
#include "capture/hex_text.h"
#include "capture/running_capture.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFailureStreams = 64; // a new name past this empties the map
constexpr std::size_t kReportedStreams = 8;
constexpr std::uint64_t kSummaryEvery = 500;
constexpr std::uint64_t kLoggedReasonsEach = 3;
constexpr std::size_t kReasonHexBytes = 64;
constexpr std::uint64_t kDumpedFailures = 200;
constexpr std::size_t kDumpHexBytes = 4096;

constexpr std::array<std::string_view, kDamageFailureCount> kFailureLabels{
    "too_short",      "wrong_opcode", "trunc_target", "trunc_switch",
    "trunc_reserved", "trunc_actor",  "actor0",       "trunc_skill",
    "skill_mob",      "skill_bad",    "trunc_dummy",  "switch_unsupported",
    "no_value",       "trunc_tail1",  "trunc_tail2",  "trunc_tail3",
    "damage_absurd"};

bool marker_exists(const fs::path& folder, std::string_view marker) {
  std::error_code ec;
  return !folder.empty() && fs::exists(folder / marker, ec);
}

// With the failures mutex held.
StreamFailures& stream_entry(DecodeDiagnostics& d, std::string_view stream) {
  auto& streams = d.failures_by_stream;
  if (auto it = streams.find(stream); it != streams.end()) return it->second;
  if (streams.size() > kMaxFailureStreams) {
    streams.clear();
    ++d.failure_clears;
  }
  return streams[std::string(stream)];
}

// The same through a kept reference, looked up again only after the map was emptied.
StreamFailures& stream_entry(DecodeDiagnostics& d, std::string_view stream,
                             EntryRef<StreamFailures>& ref) {
  if (ref.entry && ref.clears == d.failure_clears) return *ref.entry;
  StreamFailures& e = stream_entry(d, stream);
  ref = {&e, d.failure_clears};
  return e;
}

std::string stream_line(const std::string& name, const StreamFailures& s) {
  std::string line = fmt::format("{} total={} lock={} other={}", name, s.total, s.lock, s.other);
  std::size_t top = 0;
  for (std::size_t i = 1; i < kDamageFailureCount; ++i)
    if (s.by_reason[i] >= s.by_reason[top]) top = i;
  if (s.by_reason[top] != 0)
    line += fmt::format(" top={}:{}", kFailureLabels[top], s.by_reason[top]);
  return line;
}

// " name[i:count ...]" for the non-zero counters, nothing when all are 0.
std::string nonzero_counters(std::string_view name,
                             const std::array<std::atomic<std::uint64_t>, 16>& counters) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < counters.size(); ++i)
    if (const std::uint64_t n = counters[i].load(); n != 0)
      items.push_back(fmt::format("{}:{}", i, n));
  if (items.empty()) return {};
  return fmt::format(" {}[{}]", name, fmt::join(items, " "));
}

std::string failures_by_stream(DecodeDiagnostics& d) {
  std::vector<std::pair<std::string, StreamFailures>> streams;
  {
    std::lock_guard lock(d.failures_mutex);
    streams.assign(d.failures_by_stream.begin(), d.failures_by_stream.end());
  }
  if (streams.empty()) return {};
  // The map is ordered by name, so a stable sort leaves equal totals in byte order.
  std::ranges::stable_sort(streams, std::greater{}, [](const auto& s) { return s.second.total; });
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < std::min(streams.size(), kReportedStreams); ++i)
    lines.push_back(stream_line(streams[i].first, streams[i].second));
  return fmt::format(" fail_by_port[{}]", fmt::join(lines, " | "));
}

} // namespace

std::shared_ptr<DecodeDiagnostics> running_decode_diagnostics() {
  if (auto published = running<DecodeDiagnostics>()) return published;
  // Read only: nothing decodes into it.
  static const std::shared_ptr<DecodeDiagnostics> none = std::make_shared<DecodeDiagnostics>();
  return none;
}

bool read_diagnostics_switch(std::atomic<int>& state, std::string_view variable,
                             std::string_view marker) {
  int on = state.load(std::memory_order_relaxed);
  if (on < 0) {
    on = platform::env().get(variable) == "1" ||
                 marker_exists(platform::paths().executable_dir(), marker) ||
                 marker_exists(base::config_dir(), marker)
             ? 1
             : 0;
    state.store(on, std::memory_order_relaxed);
  }
  return on == 1;
}

void note_damage_failure(DecodeDiagnostics& d, std::string_view stream, bool locked,
                         DamageFailure reason, std::span<const std::uint8_t> payload) {
  const auto code = static_cast<std::size_t>(reason);
  const std::uint64_t n = d.damage_failures[code].fetch_add(1) + 1;
  {
    std::lock_guard lock(d.failures_mutex);
    StreamFailures& s = stream_entry(d, stream);
    ++s.total;
    ++(locked ? s.lock : s.other);
    ++s.by_reason[code];
  }
  if (n <= kLoggedReasonsEach && base::DEBUG_MODE)
    base::debug_log("[METER-3804-REASON] reason={} #{} len={} hex={}", kFailureLabels[code], n,
                    payload.size(), hex_spaced(payload, kReasonHexBytes));
}

void note_damage_packet(DecodeDiagnostics& d, std::string_view stream,
                        EntryRef<StreamFailures>& ref, std::uint64_t damage) {
  std::lock_guard lock(d.failures_mutex);
  StreamFailures& s = stream_entry(d, stream, ref);
  ++s.parsed;
  s.damage_sum += damage;
}

DamageFailureTotals damage_failure_totals(DecodeDiagnostics& d) {
  std::lock_guard lock(d.failures_mutex);
  DamageFailureTotals totals;
  for (const auto& [name, s] : d.failures_by_stream) {
    totals.parsed += s.parsed;
    totals.damage_sum += s.damage_sum;
  }
  return totals;
}

std::string damage_failure_report(DecodeDiagnostics& d) {
  std::vector<std::string> reasons;
  for (std::size_t i = 0; i < kDamageFailureCount; ++i)
    if (const std::uint64_t n = d.damage_failures[i].load(); n != 0)
      reasons.push_back(fmt::format("{}={}", kFailureLabels[i], n));
  if (reasons.empty()) return {};
  return fmt::format("fail_by_reason[{}]{}{}{}", fmt::join(reasons, " "),
                     nonzero_counters("switch_low4", d.switch_low4),
                     nonzero_counters("novalue_type", d.novalue_type), failures_by_stream(d));
}

void log_parse_stats(DecodeDiagnostics& d) {
  const std::uint64_t hits = d.hits.seen.load(), dots = d.dots.seen.load();
  const std::uint64_t seen = hits + dots;
  if (seen == 0 || seen % kSummaryEvery != 0 || !base::DEBUG_MODE) return;
  base::debug_log("[METER-PARSE] seen={} | 04 38 seen={} ok={} fail={} | 05 38 seen={} ok={} "
                  "fail={} | fail_dumped={}",
                  seen, hits, d.hits.ok.load(), d.hits.fail.load(), dots, d.dots.ok.load(),
                  d.dots.fail.load(), d.failed_damage_dumps.load());
  if (const std::string report = damage_failure_report(d); !report.empty())
    base::debug_log("[METER-PARSE-REASON] {}", report);
}

void dump_failed_damage(DecodeDiagnostics& d, std::span<const std::uint8_t> payload) {
  if (!packet_dump_enabled(d)) return;
  const std::uint64_t v = d.failed_damage_dumps.fetch_add(1);
  if (v < kDumpedFailures && base::DEBUG_MODE)
    base::debug_log("[METER-3804-FAIL] #{} len={} hex={}", v + 1, payload.size(),
                    hex_spaced(payload, kDumpHexBytes));
}

} // namespace qnvx::capture
