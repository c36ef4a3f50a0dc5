// decode_diagnostics.h - what the damage decoding reports for diagnosis in the field: the
// damage parse counters, failures by reason, the packet corpus and the packet-dump switch.
//
// The counters are kept here; the corpus file, the failure report by stream, the summary
// lines and the failure dumps come with the decoding diagnostics and do nothing yet, and
// the packet-dump switch reads only the environment variable QNVX_PACKET_DUMP so far.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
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

// Failures by reason, over all streams.
inline std::array<std::atomic<std::uint64_t>, kDamageFailureCount> DAMAGE_FAILURES{};

// The packet-dump switch: on when QNVX_PACKET_DUMP holds the single digit 1, read on first
// use and kept for the process (-1 until then, 0 off, 1 on).
inline std::atomic<int> PACKET_DUMP_SWITCH{-1};
bool packet_dump_enabled();

// `payload`: the message from its opcode on.
void send_to_corpus(std::span<const std::uint8_t> payload);
void note_damage_failure(std::string_view stream, bool locked, DamageFailure reason,
                         std::span<const std::uint8_t> payload);
void note_damage_packet(std::string_view stream, std::uint64_t damage);
// Over all streams: the damage messages parsed and the sum of their damage.
struct DamageFailureTotals {
  std::uint64_t parsed = 0;
  std::uint64_t damage_sum = 0;
  bool operator==(const DamageFailureTotals&) const = default;
};
DamageFailureTotals damage_failure_totals();
void log_parse_stats();
void dump_failed_damage(std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
