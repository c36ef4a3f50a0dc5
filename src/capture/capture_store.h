// capture_store.h - the decoder's identity store beside the combat statistics (main actor,
// actor names), reached through CAPTURE_STORE.
//
// Other subsystems that infer the main actor themselves (the combat store's self-recovery)
// read the identity generation first and hand it back with their correction; a correction
// computed before an identification that raised the generation is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qnvx::capture {

struct CaptureStore {
  bool shadow = false; // a shadow store only counts damage into the shadow statistics

  // The main actor as the decoder knows it; under `main_actor_mutex`.
  std::mutex main_actor_mutex;
  std::optional<std::string> main_name;
  std::optional<std::uint32_t> main_actor_id;
  std::uint64_t generation = 0; // raised by every identification
  bool confirmed = false;       // set by an identification, not by an inference
};

std::shared_ptr<CaptureStore> new_capture_store();
// The private store of a shadow decoder context.
std::shared_ptr<CaptureStore> new_shadow_store();
// CAPTURE_STORE: null until the first obtain_capture_store().
std::shared_ptr<CaptureStore> capture_store();
// The published store; the first call creates and publishes it.
std::shared_ptr<CaptureStore> obtain_capture_store();

// CAPTURE_STORE's identity generation; none while the cell is unset.
std::optional<std::uint64_t> capture_main_actor_generation();
// Takes `actor_id` as CAPTURE_STORE's main actor, unconfirmed, when the generation still is
// `expected_generation` and the main actor is unknown or `expected_previous`. An empty name
// keeps the store's name, or gives "player-<id>" when it has none. False when refused or
// while the cell is unset. `source` names the caller in the log.
bool capture_sync_inferred_main(std::uint32_t actor_id, const std::string& name,
                                std::optional<std::uint32_t> expected_previous,
                                std::uint64_t expected_generation, std::string_view source);

} // namespace qnvx::capture
