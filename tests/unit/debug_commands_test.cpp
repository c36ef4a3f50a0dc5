#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "debug_mode.h"
#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/debug_commands.h"
#include "meter/meter_engine.h"
#include "meter/side_message_handlers.h"
#include "meter_world.h"
#include "run_command.h"

namespace qnvx::meter {
namespace {

using testing::DebugModeOn;
using testing::run_command;
using web_host::Json;

const Json kBuff = {
    {"targetId", 1}, {"actorId", 2}, {"skillCode", 3}, {"durationMs", 4000}, {"fresh", true}};

std::string error_of(const web_host::Reply& reply) {
  return reply ? "ok " + web_host::value_text(*reply) : reply.error();
}

TEST(DebugCommands, RefuseWithoutDebugModeAndThenWithoutTheEngine) {
  {
    testing::FakePlatform fake;
    testing::PublishedEngine published;
    EXPECT_EQ(error_of(run_command("dbg_buff_feed", kBuff)), "debug mode off");
    EXPECT_EQ(error_of(run_command("dbg_set_main_actor", {{"id", 5}})), "debug mode off");
    EXPECT_TRUE(published.store.with_state([](const CombatState& s) {
      return s.buff_intervals.empty();
    })) << "nothing reaches the buff handler";
  }
  {
    testing::FakePlatform fake;
    const ScopedMeterEngine none(nullptr);
    const DebugModeOn debug;
    EXPECT_EQ(error_of(run_command("dbg_buff_feed", kBuff)), "engine not ready");
    EXPECT_EQ(error_of(run_command("dbg_set_main_actor", {{"id", 5}})), "engine not ready");
  }
}

TEST(DebugCommands, TheMainActorIsSetAsAnIdentifiedDebugCharacter) {
  {
    testing::FakePlatform fake;
    const DebugModeOn debug;
    testing::PublishedEngine published;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(error_of(run_command("dbg_set_main_actor", {{"id", 5}})), "ok null");
      const auto identity = meter_engine_store()->with_state([](const CombatState& s) {
        return std::to_string(s.main_actor_id.value_or(0)) + "/" + s.main_actor_name.value_or("");
      });
      EXPECT_EQ(identity, "5/DEBUG");
    }
  }
}

TEST(DebugCommands, TheBuffRecordGoesToTheBuffHandlerAsALiveRecordWould) {
  {
    testing::FakePlatform fake;
    const DebugModeOn debug;
    testing::PublishedEngine published;
    const auto last_raw = [&] {
      return published.store.with_state([](const CombatState& s) {
        return s.buff_last_raw_ms.at({1, 2, 3});
      });
    };
    Json with_null = kBuff;
    with_null["serverExpiresMs"] = nullptr;
    Json long_duration = kBuff;
    long_duration["durationMs"] = 5'000'000'000ULL;
    EXPECT_EQ(error_of(run_command("dbg_buff_feed", kBuff)),
              "ok \"active=true endIn=4000ms stack=1\"");
    EXPECT_EQ(error_of(run_command("dbg_buff_feed", with_null)),
              "ok \"active=true endIn=4000ms stack=1\"");
    EXPECT_EQ(last_raw(), 4000u);
    (void)run_command("dbg_buff_feed", long_duration);
    EXPECT_EQ(last_raw(), 4'294'967'295u) << "held at the top of the live field";
    // A server expiry 9 s ahead is the time left, as the live record's would be.
    Json with_expiry = kBuff;
    with_expiry["fresh"] = false;
    with_expiry["durationMs"] = 100;
    with_expiry["serverExpiresMs"] = fake.clock.wall_ms() + 9'000;
    (void)run_command("dbg_buff_feed", with_expiry);
    EXPECT_EQ(published.store.with_state([](const CombatState& s) {
      return s.buff_intervals.at({1, 2, 3}).back().end_ms;
    }),
              fake.clock.wall_ms() + 9'000);
  }
}

TEST(DebugCommands, TheBuffReplyCountsTheTimeLeftFromNow) {
  struct Case {
    BuffEvent event;
    const char* reply;
  };
  const std::uint64_t now = 1'700'000'000'000;
  const Case cases[] = {
      {{.last_end_ms = now + 2500, .active = true, .stack = 2}, "active=true endIn=2500ms stack=2"},
      {{.last_end_ms = now - 1200, .active = false, .stack = 0},
       "active=false endIn=-1200ms stack=0"},
      {{.last_end_ms = 0, .active = false, .stack = 1},
       "active=false endIn=-1700000000000ms stack=1"},
      {{.last_end_ms = UINT64_MAX, .active = true, .stack = 1},
       "active=true endIn=9223372036854775807ms stack=1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(buff_feed_reply(c.event, now), c.reply);
}

} // namespace
} // namespace qnvx::meter
