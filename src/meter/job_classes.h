// job_classes.h - the game's job codes as class keys, the one table of the program.
//
// The identification message gives the main actor's job code and the party roster gives each
// member's; both become the class key that the buff templates, the roster binding and the
// self-recovery compare. Each class has four job codes (its ranks).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qnvx::meter {

// "gladiator" for 5..8, "templar" 9..12, "ranger" 13..16, "assassin" 17..20, "elementalist"
// 21..24, "sorcerer" 25..28, "cleric" 29..32, "chanter" 33..36, "fighter" 45..48; none for
// any other code.
std::optional<std::string_view> class_key_for_job(std::uint32_t job);

} // namespace qnvx::meter
