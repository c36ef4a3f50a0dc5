// capture_store.h - the decoder's identity store beside the combat statistics: which
// character is the player's own (the main actor), the names identity messages gave for
// actor ids, and the one way every decoded hit reaches the combat store and the sound cues.
//
// The main actor comes from the game's identity message (identify_main_actor, confirmed),
// or is learned from the first eight hits when that message was missed: the actor with the
// most of them (not confirmed). Learning happens at most once per store, and never after an
// identity message came first. `generation` rises with every identity message, also for the
// same character again; a correction inferred elsewhere (sync_inferred_main) must name the
// generation it was computed at, so one computed before an identity message is refused.
// An identity of another character forgets every name the store held.
//
// record_damage, for every hit: a shadow store only counts it into the shadow statistics;
// otherwise it goes to the sink without the main-actor lock (its consumers read the main
// actor), then to the learning, then, when it carries a direction (BACK before FRONT) and the
// sink reports directions (the setting direction_monitor), to the pages as "attack-direction"
// if its actor is the main actor.
//
// Events ("character-identified" {actorId, name}, "attack-direction" {actorId, targetId,
// skillCode, direction, damage, targetName or null}) are posted to the event channel.
//
// CAPTURE_STORE holds the one shared store once start_capture has made it; the accessors
// below it answer with nothing (or false) until then and take the main-actor lock briefly,
// from any thread. Everything else runs on the packet dispatch thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "capture/damage_record.h"
#include "capture/game_events.h"

namespace qnvx::capture {

inline constexpr std::uint64_t kLearnRecords = 8;

struct CaptureStore {
  explicit CaptureStore(bool shadow) : shadow(shadow) {}

  const bool shadow; // a shadow store only counts damage into the shadow statistics
  std::mutex mutex;  // the main-actor lock, over everything below
  std::optional<std::string> main_name;
  std::optional<std::uint32_t> main_actor_id;
  std::unordered_map<std::uint32_t, std::string> actor_names;
  std::unordered_map<std::uint32_t, std::uint64_t> learn_counts;
  std::uint64_t generation = 0;
  std::uint64_t learn_records = 0;
  bool confirmed = false;
};

std::shared_ptr<CaptureStore> new_capture_store();
// The private store of a shadow decoder context.
std::shared_ptr<CaptureStore> new_shadow_store();
// CAPTURE_STORE: null until the first obtain_capture_store().
std::shared_ptr<CaptureStore> capture_store();
// The published store; the first call creates and publishes it.
std::shared_ptr<CaptureStore> obtain_capture_store();

void record_damage(CaptureStore& store, GameEventSink& sink, const DamageRecord& record);
void remember_actor_name(CaptureStore& store, std::uint32_t actor_id, std::string name);
void identify_main_actor(CaptureStore& store, std::uint32_t actor_id, const std::string& name);
// A main actor inferred elsewhere; `source` names where ("self-recovery", "row-name"). An
// empty name keeps the one there is, or gives "player-<id>" when there is none.
bool sync_inferred_main(CaptureStore& store, std::uint32_t actor_id, std::string_view name,
                        std::optional<std::uint32_t> expected_previous,
                        std::uint64_t expected_generation, std::string_view source);
std::uint64_t main_actor_generation(CaptureStore& store);

struct MainActor {
  std::uint32_t id = 0;
  std::string name;
  bool confirmed = false; // from an identity message
  bool operator==(const MainActor&) const = default;
};
// Nothing before CAPTURE_STORE is set, or while the main actor or its name is unknown.
std::optional<MainActor> capture_main_actor();
bool capture_sync_inferred_main(std::uint32_t actor_id, std::string_view name,
                                std::optional<std::uint32_t> expected_previous,
                                std::uint64_t expected_generation, std::string_view source);
std::optional<std::uint64_t> capture_main_actor_generation();

} // namespace qnvx::capture
