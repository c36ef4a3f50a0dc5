#include "meter/pvp_fights.h"

#include <iterator>

#include "meter/combat_state.h"

namespace qnvx::meter {

std::vector<PvpFight> take_pvp_fights(MeterStore& store) {
  return store.with_state([](CombatState& s) {
    std::vector<PvpFight> fights(std::make_move_iterator(s.finished_pvp_fights.begin()),
                                 std::make_move_iterator(s.finished_pvp_fights.end()));
    s.finished_pvp_fights.clear();
    return fights;
  });
}

} // namespace qnvx::meter
