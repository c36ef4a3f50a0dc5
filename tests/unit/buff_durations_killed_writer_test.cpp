#include <gtest/gtest.h>

#include "buff_durations_test.h"
#include "child_process.h"
#include "meter/buff_durations.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

using testing::BuffDurationsTest;
using testing::read_file;

// A writer killed at any moment leaves the old file or the new one, never a torn one.
TEST_F(BuffDurationsTest, AWriterKilledMidSaveLeavesAWholeFile) {
  CombatState state;
  for (std::uint32_t code = 1; code <= 4000; ++code)
    state.buff_known_durations[code] = {1000, 2000, 3000};
  ASSERT_TRUE(save_buff_durations(state));
  testing::kill_writers_mid_save(
      8,
      [&] {
        for (std::uint64_t n = 0;; ++n) {
          state.buff_known_durations[1] = {300 + n % 1000};
          (void)save_buff_durations(state);
        }
      },
      [&](int round) {
        auto parsed = parse_buff_durations(read_file(file));
        ASSERT_TRUE(parsed) << "torn after round " << round << ": " << parsed.error();
        EXPECT_EQ(parsed->size(), 4000u);
      });
}

} // namespace
} // namespace qnvx::meter
