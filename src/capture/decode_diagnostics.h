// decode_diagnostics.h - what the damage decoding reports for diagnosis in the field: the
// two diagnostic switches, the damage parse counters with their summary line, failures by
// reason and by stream with their report, and hex dumps of failed hits.
//
// Switches are read once, on first use, and kept for the process: on when the environment
// variable holds the single digit 1, otherwise when a file or folder of the marker's name
// exists beside the executable or else in the data folder.
//
//   switch               variable          marker
//   corpus_enabled       QNVX_CORPUS       qnvx-corpus.on
//   packet_dump_enabled  QNVX_PACKET_DUMP  qnvx-dump.on
//
// The opcode dispatch counts every damage message of the locked stream (seen, then ok or
// fail) and calls log_parse_stats after each: every 500th message (04 38 and 05 38 together)
// writes "[METER-PARSE]" and, when any failure was counted, "[METER-PARSE-REASON]" with the
// report. The damage parser notes each failure and each parsed message by stream name; the
// per-stream map is emptied when a new name would make it pass 65 entries, so streams that
// come and go cannot grow it. Lines are written only in debug mode; counters always count.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qnvx::capture {

// Why a 04 38 message failed to parse; the values are the reason codes of the logs.
enum class DamageFailure : std::uint8_t {
  too_short,
  wrong_opcode,
  trunc_target,
  trunc_switch,
  trunc_reserved,
  trunc_actor,
  actor0,
  trunc_skill,
  skill_mob,
  skill_bad,
  trunc_dummy,
  switch_unsupported,
  no_value,
  trunc_tail1,
  trunc_tail2,
  trunc_tail3,
  damage_absurd,
};
inline constexpr std::size_t kDamageFailureCount = 17;

// Damage messages of the locked stream handed to the parsers, and how each ended.
struct DamageParseCounters {
  std::atomic<std::uint64_t> seen{0};
  std::atomic<std::uint64_t> ok{0};
  std::atomic<std::uint64_t> fail{0};
};
inline DamageParseCounters HIT_PARSE_COUNTERS; // 04 38
inline DamageParseCounters DOT_PARSE_COUNTERS; // 05 38

// Calls of dump_failed_damage with the dump switch on; only the first 200 write a line.
inline std::atomic<std::uint64_t> FAILED_DAMAGE_DUMPS{0};

// Failures by reason, over all streams.
inline std::array<std::atomic<std::uint64_t>, kDamageFailureCount> DAMAGE_FAILURES{};

// The switches' states: -1 until read, 0 off, 1 on.
inline std::atomic<int> CORPUS_SWITCH{-1};
inline std::atomic<int> PACKET_DUMP_SWITCH{-1};
bool corpus_enabled();
bool packet_dump_enabled();

// `payload`: the message from its opcode on.
void note_damage_failure(std::string_view stream, bool locked, DamageFailure reason,
                         std::span<const std::uint8_t> payload);
void note_damage_packet(std::string_view stream, std::uint64_t damage);

// Over all streams in the map: the damage messages parsed and the sum of their damage.
struct DamageFailureTotals {
  std::uint64_t parsed = 0;
  std::uint64_t damage_sum = 0;
  bool operator==(const DamageFailureTotals&) const = default;
};
DamageFailureTotals damage_failure_totals();

// "fail_by_reason[...]" with the parser's switch_low4 and novalue_type counts and the eight
// streams of most failures; empty while no failure was counted.
std::string damage_failure_report();
void log_parse_stats();
void dump_failed_damage(std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
