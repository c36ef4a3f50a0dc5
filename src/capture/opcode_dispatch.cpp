#include "capture/opcode_dispatch.h"

#include <array>

#include "base/debug_log.h"
#include "capture/cast_probe.h"
#include "capture/decode_diagnostics.h"
#include "capture/flow_stats.h"
#include "capture/framing.h"
#include "capture/hex_text.h"
#include "capture/packet_corpus.h"
#include "capture/parser/damage_message.h"
#include "capture/parser/main_actor_message.h"
#include "capture/parser/party_roster_message.h"
#include "capture/parser/side_messages.h"
#include "capture/shadow_stats.h"
#include "capture/varint.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Bytes = std::span<const std::uint8_t>;

// Opcode pairs as op0 << 8 | op1: every message is routed by comparing one number.
using OpcodeCode = std::uint16_t;
constexpr OpcodeCode code_of(std::uint8_t op0, std::uint8_t op1) {
  return static_cast<OpcodeCode>(op0 << 8 | op1);
}
constexpr OpcodeCode kHit = 0x0438;
constexpr OpcodeCode kDot = 0x0538;
constexpr std::size_t kSampledBytes = 128;
constexpr std::size_t kDumpedBytes = 4096;
constexpr std::uint32_t kDumpsPerWindow = 30;
constexpr std::chrono::nanoseconds kDumpWindow = 1s;

// Damage of the locked stream, with its parse counters, the corpus and the failure dump. Out
// of line: the routing of a context that is not locked only jumps past it.
[[gnu::noinline]] void parse_locked_damage(DecoderContext& ctx, Bytes payload,
                                           bool (*parse)(DecoderContext&, Bytes),
                                           DamageParseCounters& counters, bool dump_failure) {
  DecodeDiagnostics& d = *ctx.diagnostics;
  send_to_corpus(d, payload);
  counters.seen.fetch_add(1);
  if (parse(ctx, payload)) {
    counters.ok.fetch_add(1);
  } else {
    counters.fail.fetch_add(1);
    if (dump_failure) dump_failed_damage(d, payload);
  }
  log_parse_stats(d);
}

[[gnu::noinline]] void dump_if_enabled(DecoderContext& ctx, Bytes payload, bool from_bundle) {
  if (packet_dump_enabled(*ctx.diagnostics))
    dump_unknown_message(ctx, payload[0], payload[1], payload, from_bundle);
}

// A message that no parser handled goes to the packet dump while it is on. A switch read as
// off (0) ends it with one load and no call; before its first read it is below 0.
void dump_unhandled(DecoderContext& ctx, Bytes payload, bool from_bundle) {
  if (ctx.diagnostics->packet_dump_switch.load(std::memory_order_relaxed) != 0)
    dump_if_enabled(ctx, payload, from_bundle);
}

// Damage of a context that is not locked is not handled.
void hit_message(DecoderContext& ctx, Bytes payload, bool from_bundle) {
  if (ctx.locked)
    return parse_locked_damage(ctx, payload, parse_damage, ctx.diagnostics->hits, true);
  dump_unhandled(ctx, payload, from_bundle);
}

void dot_message(DecoderContext& ctx, Bytes payload, bool from_bundle) {
  if (ctx.locked)
    return parse_locked_damage(ctx, payload, parse_dot_damage, ctx.diagnostics->dots, false);
  dump_unhandled(ctx, payload, from_bundle);
}

// The messages below are handled whatever their parser answers, so each wrapper ends with its
// parser's call, which the compiler turns into a jump.
void main_actor_message(DecoderContext& ctx, Bytes payload, bool) {
  if (!may_name_main_actor(payload)) return;
  parse_main_actor(*ctx.store, *ctx.sink, ctx.diagnostics->identity_samples, ctx.name, payload);
}

// A side message's parser, given what it takes.
template <bool (*parse)(GameEventSink&, Bytes)>
void side_message(DecoderContext& ctx, Bytes payload, bool) {
  parse(*ctx.sink, payload);
}
// The same for a parser that keeps notes in the capture's diagnostics.
template <bool (*parse)(SideMessageNotes&, GameEventSink&, Bytes)>
void noted_side_message(DecoderContext& ctx, Bytes payload, bool) {
  parse(ctx.diagnostics->side_messages, *ctx.sink, payload);
}

void roster_message(DecoderContext& ctx, Bytes payload, bool) {
  parse_party_roster(ctx.diagnostics->roster_reports, *ctx.sink, payload);
}

// The routing's last act is the route's call, so that it jumps to the route, which jumps to
// its parser: the parser returns straight to the walk.
struct Route {
  OpcodeCode opcode;
  void (*handle)(DecoderContext& ctx, Bytes payload, bool from_bundle);
};

// Entry 0 takes every message of no other entry, so that each message's route is one call.
constexpr std::array<Route, 15> kRoutes{{
    {0, dump_unhandled},
    {0x008D, noted_side_message<parse_hp_update>},
    {0x0297, roster_message},
    {kHit, hit_message},
    {0x048D, side_message<parse_summon>},
    {kDot, dot_message},
    {0x1B92, side_message<parse_hp_authoritative>},
    {0x2336, side_message<parse_zone_change>},
    {0x2A38, side_message<parse_buff_add>},
    {0x2B38, side_message<parse_buff_add>},
    {0x2C38, side_message<parse_buff_remove>},
    {0x3336, main_actor_message},
    {0x4136, side_message<parse_mob_spawn>},
    {0x4536, side_message<parse_character_name>},
    {0x5636, side_message<parse_combat_power>},
}};

// Diagnostics that see a message before the table and leave it unhandled.
struct Observer {
  OpcodeCode opcode;
  void (*observe)(DecoderContext& ctx, Bytes payload, bool aether_found);
};

void aether_raw(DecoderContext&, Bytes payload, bool found) {
  log_aether_raw(payload, found);
}
void entity_info(DecoderContext& ctx, Bytes payload, bool) {
  parse_entity_info(ctx.diagnostics->side_messages, *ctx.sink, payload);
}
void cast_probe(DecoderContext& ctx, Bytes payload, bool) {
  probe_skill_cast(ctx.diagnostics->cast_probe, payload[0], payload);
}

constexpr std::array<Observer, 6> kObservers{{
    {0x0B61, aether_raw},
    {0x0C61, aether_raw},
    {0x218D, entity_info},
    {0x0238, cast_probe},
    {0x2238, cast_probe},
    {0x4738, cast_probe},
}};

// Every opcode pair's observer, as its place in its table plus one (0: none), and its route,
// as its place in its table (0: unhandled): a message finds both with one lookup.
struct Routing {
  std::uint8_t observer = 0;
  std::uint8_t route = 0;
};
constexpr auto kRouting = [] {
  std::array<Routing, 1 << 16> table{};
  for (std::size_t i = 0; i < kObservers.size(); ++i)
    table[kObservers[i].opcode].observer = static_cast<std::uint8_t>(i + 1);
  for (std::size_t i = 1; i < kRoutes.size(); ++i)
    table[kRoutes[i].opcode].route = static_cast<std::uint8_t>(i);
  return table;
}();

// Out of line, as the two below are rare: the routing of every message keeps a small frame.
[[gnu::noinline]] void dispatch_shadow(DecoderContext& ctx, OpcodeCode op, Bytes payload) {
  if (op == kDot) {
    parse_dot_damage(ctx, payload);
  } else if (op == kHit) {
    ShadowStats& shadow = ctx.diagnostics->shadow;
    count_shadow_frame(shadow, payload);
    count_shadow_result(shadow, parse_damage(ctx, payload));
  }
}

// The run's first 04 38 of a context that is not locked.
[[gnu::noinline]] void sample_unlocked_hit(DecoderContext& ctx, Bytes payload) {
  ctx.flow_sampled = true;
  if (take_flow_sample(ctx.diagnostics->flows, ctx.name) && base::DEBUG_MODE)
    base::debug_log("[METER-FLOW-SAMPLE] NONLOCKED-0438 port={} len={} hex={}", ctx.name,
                    payload.size(), hex_spaced(payload, kSampledBytes));
}

// Counts the message in the run's flow tally; a 04 38 also notes the time of the last damage
// on the context. The hit's own branch does both, so a message tests its opcode against 04 38
// once.
void count_flow(DecoderContext& ctx, OpcodeCode op, Bytes payload) {
  if (op == kHit) {
    tally_flow_message(ctx.flow_tally, FlowMessage::hit_0438, payload.size(), ctx.locked);
    if (!ctx.locked && !ctx.flow_sampled) sample_unlocked_hit(ctx, payload);
    ctx.last_damage_at = ctx.run_now;
    return;
  }
  tally_flow_message(ctx.flow_tally, op == kDot ? FlowMessage::dot_0538 : FlowMessage::other,
                     payload.size(), ctx.locked);
}

// The message from its opcode on; empty when it has no room for the opcode.
Bytes payload_of(Bytes message) {
  if (message.size() < 3) return {};
  const auto length = read_varint(message, 0);
  if (!length) return {};
  const std::size_t at = opcode_offset(message, 0, length->size, message.size());
  return at + 2 <= message.size() ? message.subspan(at) : Bytes{};
}

} // namespace

void dispatch_game_message(DecoderContext& ctx, Bytes message, bool from_bundle) {
  begin_message_run(ctx, platform::clock().monotonic());
  AetherMarks marks{message};
  route_game_message(ctx, marks, payload_of(message), from_bundle);
  end_message_run(ctx);
}

void begin_message_run(DecoderContext& ctx, std::chrono::nanoseconds now) {
  ctx.run_now = now;
  ctx.run_wall_ms.reset();
}

std::uint64_t run_wall_ms(DecoderContext& ctx) {
  if (!ctx.run_wall_ms) ctx.run_wall_ms = platform::clock().wall_ms();
  return *ctx.run_wall_ms;
}

void end_message_run(DecoderContext& ctx, const FramingCounts& framing) {
  auto line = add_flow_counts(ctx.diagnostics->flows, ctx.name, ctx.flow_entry, ctx.flow_tally,
                              framing, ctx.run_now, ctx.locked);
  if (line && base::DEBUG_MODE) base::debug_log_string(std::move(*line));
}

void route_game_message(DecoderContext& ctx, AetherMarks& marks, Bytes payload, bool from_bundle) {
  if (payload.size() < 2) return;
  const OpcodeCode op = code_of(payload[0], payload[1]);
  if (ctx.shadow) {
    dispatch_shadow(ctx, op, payload);
    return;
  }

  const bool aether_found = scan_walked_aether_values(*ctx.sink, marks, payload);
  const Routing routing = kRouting[op];
  if (routing.observer != 0) kObservers[routing.observer - 1].observe(ctx, payload, aether_found);
  count_flow(ctx, op, payload);
  if (ctx.sense_hook) ctx.sink->on_raw_message(payload);
  kRoutes[routing.route].handle(ctx, payload, from_bundle);
}

void dump_unknown_message(DecoderContext& ctx, std::uint8_t op0, std::uint8_t op1, Bytes payload,
                          bool from_bundle) {
  const auto now = platform::clock().monotonic();
  DumpWindow& window =
      ctx.dump_windows.try_emplace(code_of(op0, op1), DumpWindow{now, 0}).first->second;
  if (now - window.start >= kDumpWindow) window = {now, 0};
  if (window.count >= kDumpsPerWindow) return;
  ++window.count;
  if (base::DEBUG_MODE)
    base::debug_log("[METER-DUMP] {}unknown packet {:02X} {:02X} bundle={} len={} hex={}{}",
                    window.count == 1 ? "FIRST " : "", op0, op1, from_bundle, payload.size(),
                    hex_spaced(payload, kDumpedBytes), payload.size() > kDumpedBytes ? "..." : "");
}

} // namespace qnvx::capture
