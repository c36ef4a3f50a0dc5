// main_actor.h - the identity of the user's own character, and its self-recovery.
//
// The store knows its main actor by entity id and nickname, with its server id, job code and
// combat power beside them; every write of that identity happens here. An identification
// also makes the character a named, known player, binds a recent aether observation to it
// (aether.h), forgets the previous character's rage states and lets the roster bind its open
// names (party.h).
//
// Self-recovery: the main actor's id can stop appearing in the statistics while no new
// identification arrives. recover_main_actor_identity then looks among the unnamed players of
// the main actor's class that hit something in the last 15 s and adopts the one that stands
// out (see choose_standout), without resetting anything, and hands the new id to the capture
// store under the identity generation read before.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qnvx::meter {

class MeterStore;
struct CombatState;

// How long a player may go without a hit and still count as fighting, in seconds.
inline constexpr double kActiveWithinS = 15.0;

// An unnamed player that may be a character the store is looking for; the score is the number
// of distinct skill keys it used.
struct ActorCandidate {
  std::uint32_t id = 0;
  std::uint64_t score = 0;
};

struct CandidateChoice {
  std::optional<std::uint32_t> chosen;
  std::vector<std::uint32_t> ordered; // score descending, then id ascending
};

// Orders the candidates and chooses the first when it is alone or its score is at least three
// times the second's; otherwise nothing is chosen.
CandidateChoice choose_standout(std::vector<ActorCandidate> candidates);

// The identification: true when a previous nickname was known and differs from `name`.
bool set_main_actor(MeterStore& store, std::uint32_t id, const std::string& name);
// The nickname record of any entity.
void set_actor_name(MeterStore& store, std::uint32_t id, const std::string& name);
// Job, server id and class of the main actor; ignored for another id while a main actor is
// known.
void set_main_actor_profile(MeterStore& store, std::uint32_t id, bool job_present, std::uint8_t job,
                            std::uint32_t server_id);
// Stores the main actor's combat power, whoever the main actor is.
void set_main_combat_power(MeterStore& store, std::uint64_t power);
// The class of the main actor's job, else the class recorded for its id; none while no main
// actor is known.
std::optional<std::string> main_actor_class_key(MeterStore& store);
// Puts an identity back while a fight is archived under it; nothing else changes.
void restore_main_actor_for_archive(MeterStore& store, std::uint32_t id, const std::string& name);
// Held by an identification record from its read of the previous identity to its switch, and
// by the meter's answer to a new character from putting the previous identity back to setting
// the new one: the game's identity message reaches two decoder contexts one after the other,
// and the second must neither overwrite the identity a fight is being filed under nor take it
// for the previous character. One per store; never taken with the store's lock held.
std::mutex& identity_switch_mutex(MeterStore& store);
// The adopted id, or none when nothing changed.
std::optional<std::uint32_t> recover_main_actor_identity(MeterStore& store);

// Inside the lock. The latest hit of the entity on any target, Unix seconds.
std::optional<double> latest_hit_time(const CombatState& state, std::uint32_t id);
// Inside the lock. Every known player without a nickname that is not a summon and hit a
// non-player target, with the skill keys it used there.
std::map<std::uint32_t, std::set<std::uint32_t>> unnamed_player_skills(const CombatState& state);
// Inside the lock. The same players without their skills, which costs far less to gather.
std::set<std::uint32_t> unnamed_players(const CombatState& state);

} // namespace qnvx::meter
