// identity_events.h - the meter service's handlers of what the decoders learn about
// identities: the user's own character and its profile, names of any entity, the party
// roster and mob registrations.
//
// Each handler applies the store's own operations (main_actor.h, party.h, summons.h) and then
// does what the store cannot: a new character is handed to the UI job worker as a
// MainActorChanged job (it saves and resets the fight under the previous character), every
// profile announces "dps-main-actor-detected" {actorId}, the character archive is kept in
// step, the server id 2002 decides the Korean region (capture/region.h) and unnamed mob codes
// are reported. An identification switches the store at once, so the records that follow
// already count for the new character; the same character again, or any change while
// no_auto_reset is on, switches it without a job.
//
// All run on the packet dispatch thread (the simulators call some of them too) and do
// nothing while METER_ENGINE is empty. None holds the store's lock while it calls the
// archive, posts a job or touches the region.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/party.h"

namespace qnvx::meter {

class MeterStore;

// SERVER_ID (the last non-zero server id of a main-actor profile record) and
// UNNAMED_MOB_MASK (the remainders mod 64 of the unnamed mob codes reported so far) are
// members of the engine's combat store (MeterStore::server_id, ::unnamed_mob_mask).

// The identification record of the user's own character.
void on_main_actor_packet(std::uint32_t id, const std::string& name);
// Job and server of a character, right after its identification; ignored by the store for
// another character while a main actor is known.
void on_main_actor_profile(std::uint32_t id, bool job_present, std::uint8_t job,
                           std::uint32_t server_id);
// Names the entity; the main actor follows its exact nickname to a new id, silently.
void reidentify_main_actor_by_name(std::uint32_t id, const std::string& name);
// The store's main actor; none without the engine or a main actor.
std::optional<std::uint32_t> current_main_actor_id();
void on_party_roster(const std::vector<RosterMember>& members, bool complete, std::uint32_t dungeon,
                     const std::string& party);
void on_mob_registered(std::uint32_t entity, std::uint32_t mob_code);
// Binds the name in the character archive and gives it every aether record the store holds.
void sync_character_archive(const std::string& name);
// The aether view the meter shows, logged once per change of its values on this store.
void log_aether_view(MeterStore& store, const std::string& owner, std::uint32_t base,
                     std::uint32_t bonus);

} // namespace qnvx::meter
