#include "meter/skill_class.h"

#include <array>

namespace qnvx::meter {
namespace {

// Indexed by the first two digits minus 11.
constexpr std::array<std::string_view, 9> kClassByPrefix{"gladiator", "templar",  "assassin",
                                                         "ranger",    "sorcerer", "elementalist",
                                                         "cleric",    "chanter",  "fighter"};

} // namespace

std::optional<std::string_view> class_from_skill_code(std::uint32_t skill_code) {
  // The leading digits by division: this runs for every hit, where writing the code out as
  // text costs more than the rest of the lookup.
  std::uint32_t lead = skill_code;
  while (lead >= 10'000)
    lead /= 10;
  if (skill_code >= 1'000 && (lead == 1134 || lead == 1740)) return std::nullopt;
  if (skill_code < 10) return std::nullopt;
  while (lead >= 100)
    lead /= 10;
  if (lead < 11 || lead > 19) return std::nullopt;
  return kClassByPrefix[lead - 11];
}

} // namespace qnvx::meter
