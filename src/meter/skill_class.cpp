#include "meter/skill_class.h"

#include <array>
#include <string>

namespace qnvx::meter {
namespace {

// Indexed by the first two digits minus 11.
constexpr std::array<std::string_view, 9> kClassByPrefix{"gladiator", "templar",  "assassin",
                                                         "ranger",    "sorcerer", "elementalist",
                                                         "cleric",    "chanter",  "fighter"};

} // namespace

std::optional<std::string_view> class_from_skill_code(std::uint32_t skill_code) {
  const std::string text = std::to_string(skill_code);
  if (text.size() < 2 || text.starts_with("1134") || text.starts_with("1740")) return std::nullopt;
  const int prefix = (text[0] - '0') * 10 + (text[1] - '0');
  if (prefix < 11 || prefix > 19) return std::nullopt;
  return kClassByPrefix[static_cast<std::size_t>(prefix - 11)];
}

} // namespace qnvx::meter
