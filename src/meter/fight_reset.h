// fight_reset.h - the end of a fight: zone changes, resets, and the accessors the meter
// service reads between fights.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace qnvx::meter {

class MeterStore;

// Whether a zone change must reset the fight (not within 1.5 s of the last damage, 4 s of
// the last zone reset, or without combat data).
bool check_zone_change(MeterStore& store);
// A copy of the entity -> mob code table, taken under the lock.
std::unordered_map<std::uint32_t, std::uint32_t> list_target_mob_codes(MeterStore& store);

} // namespace qnvx::meter
