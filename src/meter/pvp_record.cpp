#include "meter/pvp_record.h"

namespace qnvx::meter {

std::optional<history::HistoryRecord>
compute_pvp_record(const PvpFight&, std::optional<std::uint32_t>, const std::optional<std::string>&,
                   const std::unordered_map<std::uint32_t, std::string>&) {
  return std::nullopt;
}

} // namespace qnvx::meter
