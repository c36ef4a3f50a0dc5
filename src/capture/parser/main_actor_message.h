// main_actor_message.h - the game's identity message 33 36: which character is the
// player's own.
//
// From the opcode on: 33 36, actor varint (not 0), four bytes not read, flags u8 (bit 0x01
// set, else the message is not an identity and is ignored silently), name length u8
// (1..36), the name in UTF-8, server id u16 little-endian (1000..9999) and optionally the
// job u8. The name is cleaned with clean_character_name. An accepted message names the
// actor in the store, goes to the sink (the identity with job and server) and identifies
// the main actor; a refused one changes nothing and is logged with its reason in debug mode.
// The first three accepted messages of a capture are logged as samples of the layout, counted
// in an IdentitySamples (its decoding diagnostics hold it, decode_diagnostics.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "capture/capture_store.h"
#include "capture/game_events.h"

namespace qnvx::capture {

// The accepted messages logged as samples so far.
struct IdentitySamples {
  std::atomic<std::uint32_t> logged{0};
};

bool parse_main_actor(CaptureStore& store, GameEventSink& sink, IdentitySamples& samples,
                      std::string_view context, std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
