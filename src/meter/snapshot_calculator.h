// snapshot_calculator.h - the combat store turned into one meter snapshot.
//
// A run copies what it needs from the store, each table under its own short lock (never two
// at once), and computes on the copies without holding the lock, so the packet dispatch
// thread waits at most for one copy. Of the large bounded tables (names, classes, healing,
// damage taken, specialisations, summon owners, mob codes, hit points) it copies only the
// entries of the fight's targets and actors. Because the copies come from slightly different
// moments, a hit taken in between may show in one table and not yet in another; every lookup
// that misses falls back to its default (null, 0, the empty text or an empty map). Of the
// per-skill figures and hit times it copies only the targets hit since an earlier run on the
// same store: the others' ordered copies, with each actor's figures summed over its skills,
// are kept in the store's carry, and the figures shared with the snapshot; the rows are made
// from the sums, so a run after one hit sums only the target hit. A target's rows that come
// out as the last run's are that run's, shared with their text.
//
// The steps: summons are folded into their owners (a chain is followed for at most 8 links;
// a summon that names itself stays itself), one player's successive ids on a target merged
// into one (same_name_merge.h), one row per target and actor with its damage per
// second (over at least one second), share of the target's damage and contribution to its
// maximum hit points, the shown target (the main actor's last target, else the target the
// main actor hit last, else the last target of anyone) with its rows sorted by damage,
// filtered (hide_unknown, party_only), checked for the main actor (which may move it to
// another id for the next run, row_name_reidentification.h) and capped at max_player_count
// clamped to 5..20, and the header. Runs on any thread, several at once.
#pragma once

#include <optional>

#include "meter/snapshot_records.h"

namespace qnvx::meter {

class MeterStore;

// None before the fight's first counted hit.
std::optional<MeterSnapshot> compute_meter_snapshot(MeterStore& store);
// Forgets what the calculator carries from one run to the next on this store (the main
// actor's row-name streaks, row_name_reidentification.h, and the copies of the targets'
// figures), at meter start and after every reset. The store's combat-power log latch
// (CalculatorCarry, combat_state.h) lives as long as the store.
void reset_calculator_caches(MeterStore& store);

} // namespace qnvx::meter
