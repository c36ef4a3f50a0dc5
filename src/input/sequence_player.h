// sequence_player.h - the skill sequence player: one detached thread per playback, playing
// a private copy of the sequence's steps round after round, and how a playback is ended and
// announced.
//
// A playback is current while its token equals `seq_gen` and `seq_holding` is set; ending it
// moves `seq_gen` on or clears the flag, and the player stops at its next check: before each
// step and at least every 5 ms while it waits (a tap under way is finished first). With the
// flag cleared but its token current, the player first asks whether the trigger is in fact
// still down; then it plays on ("[SEQ-HEAL]"). A step taps its key (25 ms down), holds it
// down ("down", pressed again after every round) or lets it go ("up"), then waits its delay
// (at least 1 ms; with humanize varied by up to a fifth either way). Every player lets go of
// the keys it holds when it ends, also when it is no longer current; only the current one
// clears the trigger at its end. Whoever ends a playback announces why in "seq-finished"
// {reason, cause, rounds, triggerKey}; the player itself only for a round limit reached
// ("completed", cause "trigger-toggle", with the rounds played).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/profile_records.h"
#include "input/engine_context.h"

namespace qnvx::input {

// Trigger mode "toggle" exactly; any other text acts as "hold".
bool is_toggle_mode(const base::SkillSequenceConfig& sequence);
// A loop count as it is kept and shown: 1 for 0, at most 999; none when absent.
std::optional<std::uint32_t> clamped_loop_count(const base::SkillSequenceConfig& sequence);
// The rounds a playback plays: in toggle mode with a loop count, 1 for 0 and at most 999;
// otherwise none, and it plays until it is stopped.
std::optional<std::uint32_t> round_limit(const base::SkillSequenceConfig& sequence);
// The wait after a step: its delay, at least 1 ms; with humanize moved by the draw within a
// fifth of it either way (at least 1 ms), and `draw` counts only then.
std::uint64_t step_wait(std::uint32_t delay_ms, bool humanize, std::uint64_t draw);

// Starts the player of a sequence with at least one step, whose start took `token` from
// `seq_gen`.
void sequence_thread(base::SkillSequenceConfig sequence, std::uint64_t token);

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
