// opcode_dispatch.h - where every game message that framing cuts out goes, from the top
// level of a stream or out of a bundle.
//
// dispatch_game_message routes a message by its two opcode bytes. A shadow context only
// parses damage (05 38, and 04 38 with the shadow statistics) and does nothing else. On the
// other contexts, in order: the aether scan runs on every message; 0B 61 and 0C 61 get the
// raw aether line, 21 8D the entity-information line and 02 38, 22 38 and 47 38 the cast
// probe (these go on to the next steps); the message is counted in the context's flow
// statistics; a 04 38 notes the time of the last damage on the context; a combat context
// hands every message to the sink as a raw message; then the opcode table below picks
// the parser. Damage (04 38, 05 38) is parsed only on a locked context, with the damage
// parse counters and the corpus. A message no entry handled is dumped to the debug log when
// the packet-dump switch is on, at most 30 per opcode pair and context a second.
//
//   00 8D hit points        02 97 party roster     04 38 hits          04 8D summon
//   05 38 damage over time  1B 92 exact hit points 23 36 zone change   2A 38, 2B 38 buff
//   2C 38 buffs removed     33 36 main actor       41 36 mob spawn     45 36 name
//   56 36 combat power
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "capture/decoder_context.h"
#include "capture/parser/side_messages.h"

namespace qnvx::capture {

// `message`: the bytes of one message from its length field on. A run of its own: the clock
// read for it, its flow counts added to the table at once.
void dispatch_game_message(DecoderContext& ctx, std::span<const std::uint8_t> message,
                           bool from_bundle);

// A run of messages: begin takes the run's instant (monotonic; the clock is read once for a
// whole feed of a segment), route dispatches one message of the run (its flow counts kept in
// the context), end adds what the run counted, with the framing's counts, to the flow table
// and writes the flow line when it is due. Route takes the message from its opcode on (at
// least the two opcode bytes), lying within the bytes that `marks` walks.
void begin_message_run(DecoderContext& ctx, std::chrono::nanoseconds now);
void route_game_message(DecoderContext& ctx, AetherMarks& marks,
                        std::span<const std::uint8_t> payload, bool from_bundle);
void end_message_run(DecoderContext& ctx, const FramingCounts& framing = {});
// The wall clock (Unix ms) of the current run: read once, when a message of the run first
// needs it, so that the hits of a run share one reading.
std::uint64_t run_wall_ms(DecoderContext& ctx);

// `payload`: the message from its opcode on.
void dump_unknown_message(DecoderContext& ctx, std::uint8_t op0, std::uint8_t op1,
                          std::span<const std::uint8_t> payload, bool from_bundle);

} // namespace qnvx::capture
