// sequence_commands.h - the skill sequences of the active profile as the sequence editor
// stores, deletes and reads them, and the test whether a key is bound as a bare hotkey.
//
// Storing refuses a sequence that could never play: its trigger is a whitelisted key, the
// trigger of another enabled sequence or a hotkey without modifiers, its name is another
// sequence's, or it would be the 21st. A sequence with no steps or no trigger is stored
// switched off and skips the trigger checks. Keys are stored under their canonical names;
// a non-empty key that names no key is refused. Every store and delete raises the settings
// generation, also when it fails; a refusal changes nothing and leaves a playing sequence
// alone, and a success ends it. None of them announces the change: the pages see it at
// their next snapshot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/settings_record.h"
#include "platform/status.h"

namespace qnvx::input {

inline constexpr std::size_t kMaxSequences = 20; // MAX_SEQUENCES, per profile
inline constexpr std::size_t kMaxSteps = 100;    // per sequence

// A hotkey binding that is exactly one key without modifiers.
struct HotkeyConflict {
  std::string_view label; // the hotkey's name in messages
  std::string binding;    // its stored text
  bool operator==(const HotkeyConflict&) const = default;
};

// The first binding, in the order toggle, summon, meterOverlay, meterReset, meterLock,
// pvpMode and then the chat hotkey while the chat bar is on, whose text reads as `key`
// (exact text) with no modifier; none when no binding is.
std::optional<HotkeyConflict> check_hotkey_conflicts(const base::AppConfig& settings,
                                                     std::string_view key);

// At most 100 steps; delays within 1 to 60000 ms; a loop count within 1 to 999.
base::SkillSequenceConfig normalize_sequence(base::SkillSequenceConfig sequence);

// Stores the sequence in place of the one it edits (by `old_name`, else by its name, or for
// an unnamed one by its trigger) or as a new one at the end.
Status set_skill_sequence(base::SkillSequenceConfig sequence,
                          const std::optional<std::string>& old_name);
// Removes the sequences of this name (trimmed), or without a name the unnamed ones of this
// trigger; saves only when it removed one.
Status delete_skill_sequence(std::string_view trigger_key, const std::optional<std::string>& name);
// The active profile's first enabled sequence, else its first; none without sequences.
std::optional<base::SkillSequenceConfig> get_skill_sequence();

} // namespace qnvx::input
