// same_name_merge.h - one row for a player who hit a target under several entity ids one
// after the other.
//
// Per target, the actors that carry the same nickname (byte for byte; ids without one never
// take part) are sorted by their first hit and walked in that order: an id joins the current
// cluster when its first hit is at or after the last hit of the id that joined last, else it
// starts a new cluster. Ids that were hitting at the same time therefore stay apart. A cluster
// of two or more goes to the id that hit last (a later one in the cluster wins a tie): its
// figures are summed there, its first hit is the earliest and its last hit the latest of its
// members. A missing first hit sorts last; a missing last hit counts as the earliest time.
// Only the snapshot's working copies change, never the store.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "meter/snapshot_records.h"

namespace qnvx::meter {

// Target -> actor -> Unix seconds.
using HitTimesByTarget = std::map<std::uint32_t, std::map<std::uint32_t, double>>;

// Merged id -> the id its cluster went to.
using MergedIds = std::map<std::uint32_t, std::uint32_t>;

// False only while QNVX_METER_NO_MERGE is exactly "1"; read at every call.
bool same_name_merging_on();
// Returns, for each target where a cluster was merged, the ids it merged.
std::map<std::uint32_t, MergedIds>
merge_same_name_actors(SkillStatsByTarget& stats, HitTimesByTarget& first_hits,
                       HitTimesByTarget& last_hits,
                       const std::unordered_map<std::uint32_t, std::string>& names);

} // namespace qnvx::meter
