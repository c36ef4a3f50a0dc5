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
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/debug_log.h"
#include "capture/capture_store.h"
#include "capture/game_events.h"
#include "capture/varint.h"

namespace qnvx::capture {

// The accepted messages logged as samples so far.
struct IdentitySamples {
  std::atomic<std::uint32_t> logged{0};
};

namespace main_actor_detail {

inline constexpr std::size_t kSkippedBytes = 4;
inline constexpr std::uint8_t kIdentityFlag = 0x01;
inline constexpr std::size_t kMaxNameLength = 36;

// Why a message was refused, written out only when it is logged: most messages of the kind
// are refused, and debug mode is mostly off.
struct Refusal {
  std::string_view reason; // empty for a message that is no identity (flag bit clear)
  std::optional<std::size_t> value = std::nullopt; // written after the reason as "={}"
};

// Where the name stands in an identity message, once its actor, flags and name length pass.
struct NameField {
  std::uint32_t actor = 0;
  std::size_t pos = 0;
  std::size_t length = 0;
};

inline std::expected<NameField, Refusal> find_name(std::span<const std::uint8_t> payload) {
  const auto actor = read_varint(payload, 2);
  if (payload.size() < 3 || !actor || actor->value == 0)
    return std::unexpected(Refusal{"invalid_actor_id"});
  std::size_t pos = 2 + actor->size + kSkippedBytes;
  if (pos >= payload.size()) return std::unexpected(Refusal{"too_short"});
  if (!(payload[pos++] & kIdentityFlag)) return std::unexpected(Refusal{});
  if (pos >= payload.size()) return std::unexpected(Refusal{"too_short"});
  const std::size_t length = payload[pos++];
  if (length == 0 || length > kMaxNameLength)
    return std::unexpected(Refusal{"bad_name_len", length});
  if (pos + length + 2 > payload.size()) return std::unexpected(Refusal{"too_short_name"});
  return NameField{actor->value, pos, length};
}

} // namespace main_actor_detail

bool parse_main_actor(CaptureStore& store, GameEventSink& sink, IdentitySamples& samples,
                      std::string_view context, std::span<const std::uint8_t> payload);

// Whether parse_main_actor can do anything with the message: not for one refused before its
// name outside debug mode, where a refusal is logged with its reason. Inline, so that the
// dispatch skips the call for most messages of the kind.
inline bool may_name_main_actor(std::span<const std::uint8_t> payload) {
  return base::DEBUG_MODE || main_actor_detail::find_name(payload).has_value();
}

} // namespace qnvx::capture
