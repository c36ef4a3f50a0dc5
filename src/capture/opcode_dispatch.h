// opcode_dispatch.h - where every game message that framing cuts out goes, from the top
// level of a stream or out of a bundle.
//
// Routing by opcode to the parsers comes with the parsers. Until then dispatch_game_message
// keeps what reaches it for tests to read (take_game_messages), and notes on the context the
// time of each 04 38 (damage) message, which the partial-message notes of framing read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "capture/decoder_context.h"

namespace qnvx::capture {

// `message`: the bytes of one message from its length field on.
void dispatch_game_message(DecoderContext& ctx, std::span<const std::uint8_t> message,
                           bool from_bundle);

// One call of dispatch_game_message: the context (its name, which names the stream, and its
// kind), the message and where it came from.
struct GameMessageCall {
  std::string context;
  bool locked = false;
  bool shadow = false;
  bool sense_hook = false;
  bool from_bundle = false;
  std::vector<std::uint8_t> message;
  bool operator==(const GameMessageCall&) const = default;
};

// The calls kept since the last take (at most 65,536), oldest first.
std::vector<GameMessageCall> take_game_messages();
// Every call so far.
std::uint64_t game_messages_dispatched();

} // namespace qnvx::capture
