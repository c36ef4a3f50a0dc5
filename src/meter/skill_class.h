// skill_class.h - the player class that a skill code belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qnvx::meter {

// The class key ("gladiator" ... "fighter") named by the first two decimal digits of a
// player skill code; none for one-digit codes, the shared codes 1134... and 1740..., and
// other prefixes.
std::optional<std::string_view> class_from_skill_code(std::uint32_t skill_code);

} // namespace qnvx::meter
