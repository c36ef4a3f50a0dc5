// party.h - the party roster as the store keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qnvx::meter {

// One member of the user's party, keyed in the roster by the comparison key of its name.
struct RosterEntry {
  std::string name; // white space trimmed
  std::optional<std::string> class_key;
  std::uint64_t combat_power = 0;

  bool operator==(const RosterEntry&) const = default;
};

} // namespace qnvx::meter
