// decode_diagnostics.h - what the damage decoding reports for diagnosis in the field: the
// two diagnostic switches, the damage parse counters with their summary line, failures by
// reason and by stream with their report, and hex dumps of failed hits.
//
// Switches are read once, on first use, and kept for the capture: on when the environment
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
//
// The record also holds what the rest of a capture's decoding shares across its contexts and
// keeps between messages: the flow table (flow_stats.h), the shadow statistics
// (shadow_stats.h), the candidate buffers' budget (accumulator.h), and the parsers' notes
// (the side messages' counters and throttles, the last roster report and the identity
// samples). A record made afresh starts all of them from nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "capture/accumulator.h"
#include "capture/cast_probe.h"
#include "capture/flow_stats.h"
#include "capture/packet_corpus.h"
#include "capture/parser/main_actor_message.h"
#include "capture/parser/party_roster_message.h"
#include "capture/parser/side_messages.h"
#include "capture/shadow_stats.h"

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

// The framing's forced resyncs, its deepest bundle and its partial-message notes.
struct FramingTotals {
  std::atomic<std::uint64_t> resyncs{0};
  std::atomic<std::uint64_t> resync_skipped_bytes{0};
  std::atomic<std::uint64_t> max_bundle_depth{0}; // the top-level bundle is depth 0
  std::atomic<std::uint64_t> partial_notes_written{0};
  std::atomic<std::uint64_t> partial_notes_dropped{0};
};

// The damage failures of one stream name, and what it parsed.
struct StreamFailures {
  std::uint64_t total = 0;
  std::uint64_t lock = 0;  // on a locked context
  std::uint64_t other = 0; // on any other context
  std::array<std::uint64_t, kDamageFailureCount> by_reason{};
  std::uint64_t parsed = 0;
  std::uint64_t damage_sum = 0;
};

// What one capture's decoding counts for diagnosis: the stream dispatcher makes one and
// hands it to every context it opens; a context made on its own has one of its own.
struct DecodeDiagnostics {

  DamageParseCounters hits; // 04 38
  DamageParseCounters dots; // 05 38
  // Calls of dump_failed_damage with the dump switch on; only the first 200 write a line.
  std::atomic<std::uint64_t> failed_damage_dumps{0};
  // Failures by reason, over all streams.
  std::array<std::atomic<std::uint64_t>, kDamageFailureCount> damage_failures{};
  // Counted by the damage parser for every record: by the low four bits of the switch's
  // first byte, and by the dummy value of hits without value (0..15).
  std::array<std::atomic<std::uint64_t>, 16> switch_low4{};
  std::array<std::atomic<std::uint64_t>, 16> novalue_type{};
  FramingTotals framing;
  // The switches' states: -1 until read, 0 off, 1 on.
  std::atomic<int> corpus_switch{-1};
  std::atomic<int> packet_dump_switch{-1};
  std::mutex failures_mutex;
  std::map<std::string, StreamFailures, std::less<>> failures_by_stream;
  std::uint64_t failure_clears = 0; // how often `failures_by_stream` was emptied
  CastProbeQuota cast_probe;
  FlowTable flows;
  ShadowStats shadow;
  // Shared with the accumulators of every context (which may outlive the record).
  std::shared_ptr<CandidateBudget> candidate_buffers = std::make_shared<CandidateBudget>();
  SideMessageNotes side_messages;
  RosterReports roster_reports;
  IdentitySamples identity_samples;
  PacketCorpus corpus; // last: its writer is joined first
};

// The running capture's diagnostics (running_capture.h), which the pages' counters read;
// while no capture runs, an empty one that nothing counts in.
std::shared_ptr<DecodeDiagnostics> running_decode_diagnostics();

// A switch's state, read from its variable and marker files on first use.
bool read_diagnostics_switch(std::atomic<int>& state, std::string_view variable,
                             std::string_view marker);
// Inline: asked for every damage message of the locked stream and every message no parser
// handles, when the switch has long been read.
inline bool corpus_enabled(DecodeDiagnostics& d) {
  const int on = d.corpus_switch.load(std::memory_order_relaxed);
  return on < 0 ? read_diagnostics_switch(d.corpus_switch, "QNVX_CORPUS", "qnvx-corpus.on")
                : on == 1;
}
inline bool packet_dump_enabled(DecodeDiagnostics& d) {
  const int on = d.packet_dump_switch.load(std::memory_order_relaxed);
  return on < 0 ? read_diagnostics_switch(d.packet_dump_switch, "QNVX_PACKET_DUMP", "qnvx-dump.on")
                : on == 1;
}

// `payload`: the message from its opcode on.
void note_damage_failure(DecodeDiagnostics& d, std::string_view stream, bool locked,
                         DamageFailure reason, std::span<const std::uint8_t> payload);
// A parsed record; `ref` is the context's own, kept from record to record.
void note_damage_packet(DecodeDiagnostics& d, std::string_view stream,
                        EntryRef<StreamFailures>& ref, std::uint64_t damage);

// Over all streams in the map: the damage messages parsed and the sum of their damage.
struct DamageFailureTotals {
  std::uint64_t parsed = 0;
  std::uint64_t damage_sum = 0;
  bool operator==(const DamageFailureTotals&) const = default;
};
DamageFailureTotals damage_failure_totals(DecodeDiagnostics& d);

// "fail_by_reason[...]" with the parser's switch_low4 and novalue_type counts and the eight
// streams of most failures; empty while no failure was counted.
std::string damage_failure_report(DecodeDiagnostics& d);
void log_parse_stats(DecodeDiagnostics& d);
void dump_failed_damage(DecodeDiagnostics& d, std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
