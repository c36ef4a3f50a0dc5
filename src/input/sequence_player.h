// sequence_player.h - the skill sequence player: how a playback is ended and announced.
//
// A playback is current while its token equals `seq_gen` and `seq_holding` is set; ending it
// moves `seq_gen` on and clears the flag, so the player stops at its next check. Whoever
// ends a playback announces why in "seq-finished" {reason, cause, rounds, triggerKey}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/engine_context.h"

namespace qnvx::input {

// One key transition of a step through send_key, on the G HUB path exactly when the active
// profile's backend is "lghub".
void press_key(std::string_view name, bool down);

// Ends the current playback, clears its trigger and the toggle arming, and posts
// "current-key" with the key still being repeated (an empty text when none). Gives the
// trigger of a sequence that was playing.
std::optional<std::string> stop_sequence(EngineContext& context);

// Ends the current playback on a change of the active profile ("profile-switch",
// "profile-new" or "profile-delete"), announced as "interrupted" when one was playing.
void cancel_sequence(std::string_view cause);

// Posts "seq-finished"; `rounds` counts only for the reason "completed" with `with_rounds`,
// otherwise it is null.
void emit_seq_finished(std::string_view reason, std::string_view cause, bool with_rounds,
                       std::uint32_t rounds, std::string_view trigger_key);

} // namespace qnvx::input
