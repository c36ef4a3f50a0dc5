// engine_state.h - the key engine's run state as the rest of the program sees it.
//
// The state lives for the whole process inside the application state. Nothing serialises
// the threads that touch it (commands, hotkey dispatch, repeat and sequence workers), so
// every field is protected on its own: the phase and the generations are atomics, the rest
// sit behind their own mutexes, each held only for a copy, a comparison or a store. The one
// nesting allowed is the current key, then `pressing`, then `tap_rel`.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qnvx::input {

// The byte values are what the pages and the snapshot read.
enum class EnginePhase : std::uint8_t { idle = 0, running = 1, stopping = 2, error = 3 };

// A stored byte above 3 counts as the error phase.
inline EnginePhase phase_of(EnginePhase stored) {
  return static_cast<std::uint8_t>(stored) > 3 ? EnginePhase::error : stored;
}
// "idle", "running", "stopping" or "error".
std::string_view phase_text(EnginePhase phase);

// A value with the mutex that guards it.
template <class T> class Guarded {
public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `use` on the value under the lock.
  template <class Use> decltype(auto) with(Use&& use) {
    std::lock_guard lock(mutex_);
    return use(value_);
  }

private:
  mutable std::mutex mutex_;
  T value_{};
};

using KeySlot = Guarded<std::optional<std::string>>;

// Press and run-time statistics since the program started; nothing resets them.
struct RunStats {
  std::uint64_t totalPresses = 0; // by key repeats and the sequence player
  std::uint64_t runSeconds = 0;   // counted by tick_clock while running
  std::map<std::string, std::uint64_t> perKey;
  bool operator==(const RunStats&) const = default;
};

struct EngineState {
  // Read and written without a lock.
  std::atomic<EnginePhase> phase{EnginePhase::idle};
  Guarded<std::optional<std::string>> error; // why the last start failed, in the UI language
  KeySlot pressing;                          // the whitelisted key whose hold drives the repeat
  Guarded<bool> tap_rel;                     // the key of a "both"-mode repeat was released
  std::atomic<std::uint64_t> spray_gen{0};   // each repeat start takes the next value
  KeySlot seq_trigger;                       // the trigger of the playing sequence
  std::atomic<std::uint64_t> seq_gen{0};     // each playback start takes the next value
  std::atomic<bool> seq_holding{false};      // a sequence is playing
  std::atomic<bool> seq_toggle_armed{false};
  // Keys the sequence player injected, with the seq_gen of the playback that did.
  Guarded<std::map<std::string, std::uint64_t>> seq_injected;
  Guarded<RunStats> stats;
};

// One press more of `key` in the statistics, as the repeat worker and the sequence player count.
void count_press(EngineState& engine, const std::string& key);

// Bits 0 to 255 are virtual-key codes, 256 to 260 the mouse buttons (mouse_button_code).
inline constexpr std::uint16_t kHeldKeyBits = 261;

// The keys held physically, one atomic bit each.
struct HeldKeys {
  std::array<std::atomic<std::uint64_t>, (kHeldKeyBits + 63) / 64> words{};
};

// PHYS_HELD: the process's map of held keys.
inline HeldKeys PHYS_HELD;

// Bit numbers from kHeldKeyBits on are ignored.
void mark_held(HeldKeys& held, std::uint16_t bit);
void unmark_held(HeldKeys& held, std::uint16_t bit);
bool is_held(const HeldKeys& held, std::uint16_t bit);
void clear_held(HeldKeys& held);

// MOUSE_PHYS_BUTTONS: the mouse buttons physically down, 1 "LButton", 2 "RButton", 4
// "MButton", 8 "XButton1", 16 "XButton2"; set by the mouse hook on a physical press, cleared on
// the release (mouse_release_decision).
inline std::atomic<std::uint8_t> MOUSE_PHYS_BUTTONS{0};
// The MOUSE_PHYS_BUTTONS bit of a button named exactly; 0 for any other text.
std::uint8_t mouse_phys_bit(std::string_view button);

} // namespace qnvx::input
