#include "meter/pvp_list.h"

namespace qnvx::meter {

std::vector<PvpPlayerEntry> build_pvp_list(MeterStore&) {
  return {};
}

} // namespace qnvx::meter
