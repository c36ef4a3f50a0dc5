#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/debug_commands.h"
#include "meter/meter_engine.h"
#include "meter/side_message_handlers.h"
#include "meter_world.h"
#include "run_command.h"

namespace qnvx::meter {
namespace {

using testing::run_command;
using web_host::Json;

const Json kBuff = {
    {"targetId", 1}, {"actorId", 2}, {"skillCode", 3}, {"durationMs", 4000}, {"fresh", true}};

std::string error_of(const web_host::Reply& reply) {
  return reply ? "ok " + reply->dump() : reply.error();
}

// Debug mode is the process's switch: each test that turns it on turns it off again.
struct DebugModeOn {
  DebugModeOn() { base::DEBUG_MODE = true; }
  ~DebugModeOn() { base::DEBUG_MODE = false; }
};

TEST(DebugCommands, RefuseWithoutDebugModeAndThenWithoutTheEngine) {
  {
    testing::FakePlatform fake;
    testing::PublishedEngine published;
    (void)take_side_handler_calls();
    EXPECT_EQ(error_of(run_command("dbg_buff_feed", kBuff)), "debug mode off");
    EXPECT_EQ(error_of(run_command("dbg_set_main_actor", {{"id", 5}})), "debug mode off");
    EXPECT_TRUE(take_side_handler_calls().empty()) << "nothing reaches the buff handler";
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
    (void)take_side_handler_calls();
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
    (void)take_side_handler_calls();
    Json with_null = kBuff;
    with_null["serverExpiresMs"] = nullptr;
    Json with_expiry = kBuff;
    with_expiry["serverExpiresMs"] = 1'700'000'009'000ULL;
    Json long_duration = kBuff;
    long_duration["durationMs"] = 5'000'000'000ULL;
    for (const Json& args : {kBuff, with_null, with_expiry, long_duration})
      (void)run_command("dbg_buff_feed", args);
    EXPECT_EQ(take_side_handler_calls(),
              (std::vector<std::string>{"on_buff_update 1 2 3 4000 true false 0",
                                        "on_buff_update 1 2 3 4000 true false 0",
                                        "on_buff_update 1 2 3 4000 true true 1700000009000",
                                        "on_buff_update 1 2 3 4294967295 true false 0"}));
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
