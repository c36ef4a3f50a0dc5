// damage_intake.h - decoded hits into the combat model.
//
// `ingest_damage` takes every decoded hit in one pass under the store's lock, in this order:
// the time of the last damage record; healing records to the healing table (and no further);
// records without an actor dropped; players learned from their skill codes; damage taken by
// named players; a summon's hit given to its owner; the boss test of the target; the PvP
// side (pvp_hits.h); the one-minute test's deadline; the boss-only filter; the training-
// dummy filter outside the Korean service; the actor's class; the roster binding every 64th
// record that got this far; and then the fight's start, the specialisation digits, the
// first and last hit times, the one-minute test's start, the per-skill figures and the last
// targets. Drops are counted in the store's intake_counters; their lines are throttled
// ("[PVP-SKIP]" first and every 200th, the minute drop once per 30 s of wall time, both in every
// mode).
#pragma once

#include <cstdint>
#include <vector>

#include "capture/damage_record.h"
#include "meter/snapshot_records.h"

namespace qnvx::meter {

class MeterStore;

// Takes one decoded hit into the statistics by target, actor and skill; counted in
// `records_seen` before the lock is taken. Never fails toward its caller.
void ingest_damage(MeterStore& store, const capture::DamageRecord& record);
// The same at `now_ms` (Unix ms) read by the caller: the capture reads it once for the hits of
// a run of messages.
void ingest_damage(MeterStore& store, const capture::DamageRecord& record, std::uint64_t now_ms);

// The key the per-skill figures are filed under: the normalised code for eight-digit codes
// as sent, else the code as sent; then a few variant codes folded into their base skill, and
// 100,010 to 100,059 to their multiple of ten.
std::uint32_t skill_key(std::uint32_t skill_code, std::uint32_t ori_skill_code);
// The specialisation slots of a skill as sent: the thousands digit of its last four digits
// when there is one, the hundreds and tens digits when not 0; ascending.
std::vector<std::uint32_t> spec_digits(std::uint32_t ori_skill_code);
// Whether a skill code marks its actor as a player.
bool is_player_skill_code(std::uint32_t skill_code);
// The hit's specials by name, with "MULTIHIT", "MULTIHIT<n>" and "MULTIHITDMG" set.
SpecialCounts build_hit_specials(const capture::DamageRecord& record);
// The same counts added to `into`.
void add_hit_specials(SpecialCounts& into, const capture::DamageRecord& record);

} // namespace qnvx::meter
