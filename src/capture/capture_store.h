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
// record_damage, for every hit: a shadow store only counts it into its shadow statistics;
// otherwise it goes to the sink without the main-actor lock (its consumers read the main
// actor), then to the learning, then, when it carries a direction (BACK before FRONT) and the
// sink reports directions (the setting direction_monitor), to the pages as "attack-direction"
// if its actor is the main actor.
//
// Events ("character-identified" {actorId, name}, "attack-direction" {actorId, damage,
// direction, skillCode, targetId, targetName or null}, keys in ascending order) are posted to
// the event channel.
//
// The capture session owns the one shared store of its capture and publishes it as the running
// capture's (running_capture.h) from its first start on (CAPTURE_STORE); the accessors below
// it answer with nothing (or false) while none is published and take the main-actor lock
// briefly, from any thread. Everything else runs on the packet dispatch thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "capture/damage_record.h"
#include "capture/game_events.h"
#include "capture/running_capture.h"
#include "capture/shadow_stats.h"

namespace qnvx::capture {

inline constexpr std::uint64_t kLearnRecords = 8;

struct CaptureStore {
  // With shadow statistics, a shadow store.
  explicit CaptureStore(std::shared_ptr<ShadowStats> stats = nullptr)
      : shadow(stats != nullptr), shadow_stats(std::move(stats)) {}

  const bool shadow; // a shadow store only counts damage into its shadow statistics
  const std::shared_ptr<ShadowStats> shadow_stats;
  std::mutex mutex; // the main-actor lock, over everything below
  std::optional<std::string> main_name;
  std::optional<std::uint32_t> main_actor_id;
  std::unordered_map<std::uint32_t, std::string> actor_names;
  std::unordered_map<std::uint32_t, std::uint64_t> learn_counts;
  std::uint64_t generation = 0;
  std::uint64_t learn_records = 0;
  bool confirmed = false;
  // Set once a main actor is known or the learning's records are counted, neither of which
  // is ever undone: hits after that need not take the lock to find there is nothing to learn.
  std::atomic<bool> learning_over{false};
};

std::shared_ptr<CaptureStore> new_capture_store();
// The private store of a shadow decoder context, counting into `stats`.
std::shared_ptr<CaptureStore>
new_shadow_store(std::shared_ptr<ShadowStats> stats = std::make_shared<ShadowStats>());
// CAPTURE_STORE: the running capture's store; null while none is published.
std::shared_ptr<CaptureStore> running_capture_store();
// Publishes a store as the running capture's for the life of the object.
using PublishedCaptureStore = Published<CaptureStore>;

// `wall_ms`: the Unix time (ms) of the run of messages the hit came in.
void record_damage(CaptureStore& store, GameEventSink& sink, const DamageRecord& record,
                   std::uint64_t wall_ms);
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
// Nothing while CAPTURE_STORE is not published, or while the main actor or its name is
// unknown.
std::optional<MainActor> capture_main_actor();
bool capture_sync_inferred_main(std::uint32_t actor_id, std::string_view name,
                                std::optional<std::uint32_t> expected_previous,
                                std::uint64_t expected_generation, std::string_view source);
std::optional<std::uint64_t> capture_main_actor_generation();

} // namespace qnvx::capture
