#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_scene.h"
#include "input/key_engine.h"
#include "input/key_events.h"
#include "input/sequence_player.h"
#include "wait_until.h"

namespace qnvx::input {
namespace {

using testing::EngineScene;
using Events = EngineScene::Events;
using base::SeqStepAction;

TEST(SequencePlayer, AStepWaitsItsDelayVariedByAFifthWithHumanize) {
  struct Case {
    std::uint32_t delay;
    bool humanize;
    std::uint64_t draw;
    std::uint64_t wait;
  };
  const Case cases[] = {
      {0, false, 0, 1},     {7, false, 5, 7},    {0, true, 0, 1},
      {1, true, 0, 1},      {3, true, 0, 2},     {3, true, 1, 3},
      {3, true, 5, 4},      {100, true, 0, 80},  {100, true, 20, 100},
      {100, true, 40, 120}, {100, true, 41, 80}, {4'294'967'295, true, 0, 3'435'973'836},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::uint64_t>{c.delay, c.draw}));
    EXPECT_EQ(step_wait(c.delay, c.humanize, c.draw), c.wait);
  }
}

TEST(SequencePlayer, OnlyAToggleSequenceWithALoopCountHasARoundLimit) {
  struct Case {
    const char* mode;
    std::optional<std::uint32_t> loop_count;
    std::optional<std::uint32_t> limit;
  };
  const Case cases[] = {
      {"toggle", std::nullopt, std::nullopt},
      {"toggle", 0, 1},
      {"toggle", 5, 5},
      {"toggle", 999, 999},
      {"toggle", 5000, 999},
      {"hold", 5, std::nullopt},
      {"Toggle", 5, std::nullopt},
  };
  for (const Case& c : cases) {
    base::SkillSequenceConfig sequence;
    sequence.triggerMode = c.mode;
    sequence.loopCount = c.loop_count;
    EXPECT_EQ(round_limit(sequence), c.limit) << c.mode << " " << c.loop_count.value_or(0);
  }
}

base::SkillSequenceConfig sequence_on(std::string trigger,
                                      std::vector<base::SkillSequenceStep> steps,
                                      std::string mode = "hold") {
  base::SkillSequenceConfig sequence;
  sequence.enabled = true;
  sequence.triggerKey = std::move(trigger);
  sequence.triggerMode = std::move(mode);
  sequence.humanize = false;
  sequence.steps = std::move(steps);
  return sequence;
}

// The engine running, with debug mode on, on a profile with the key "1" whitelisted and
// `sequences`.
void run_sequences(EngineScene& scene, std::vector<base::SkillSequenceConfig> sequences) {
  scene.debug_mode();
  scene.change_profile([&](base::Profile& p) {
    p.backend = "vendor";
    p.keys = {{.key = "1", .interval_ms = 20}};
    p.sequences = std::move(sequences);
  });
  engine_start();
  (void)scene.events();
  (void)scene.log.read();
}

// The waits between the taps of "1" (each tap is 25 ms down).
std::vector<std::uint64_t> waits_between_taps(const EngineScene& scene) {
  const auto downs = scene.output.times("1", true);
  std::vector<std::uint64_t> waits;
  for (std::size_t i = 1; i < downs.size(); ++i)
    waits.push_back(downs[i] - downs[i - 1] - 25);
  return waits;
}

TEST(SequencePlayer, ADelayOf0WaitsOneMillisecond) {
  EngineScene scene;
  run_sequences(scene, {sequence_on("F1", {{"1", 0, SeqStepAction::tap}})});
  on_key_down("F1");
  ASSERT_TRUE(scene.run_until([&] { return scene.output.sent().size() >= 6; }));
  EXPECT_EQ(scene.output.timeline(6), "1:D@0 1:U@25 1:D@26 1:U@51 1:D@52 1:U@77");
  on_key_up("F1");
  EXPECT_TRUE(scene.worker_ended("seq-player"));
  const RunStats stats = scene.engine().stats.get();
  EXPECT_EQ(stats.perKey.at("1"), scene.output.presses("1"));
  EXPECT_EQ(stats.totalPresses, scene.output.presses("1"));
}

TEST(SequencePlayer, HumanizeVariesEachWaitByAFifthOfItsDelay) {
  struct Case {
    std::uint32_t delay;
    std::uint64_t shortest, longest;
  };
  for (const Case c : {Case{3, 2, 4}, Case{100, 80, 120}}) {
    SCOPED_TRACE(c.delay);
    EngineScene scene;
    base::SkillSequenceConfig sequence = sequence_on("F1", {{"1", c.delay, SeqStepAction::tap}});
    sequence.humanize = true;
    run_sequences(scene, {sequence});
    on_key_down("F1");
    ASSERT_TRUE(scene.run_until([&] { return scene.output.presses("1") > 60; }));
    on_key_up("F1");
    EXPECT_TRUE(scene.worker_ended("seq-player"));
    const auto waits = waits_between_taps(scene);
    EXPECT_GE(std::ranges::min(waits), c.shortest);
    EXPECT_LE(std::ranges::max(waits), c.longest);
    // Spread over the whole range, not stuck at the delay.
    EXPECT_LE(std::ranges::min(waits), c.shortest + c.delay / 10);
    EXPECT_GE(std::ranges::max(waits), c.longest - c.delay / 10);
  }
}

TEST(SequencePlayer, AToggleSequencePlaysItsRoundLimitThenCompletes) {
  struct Case {
    std::uint32_t loop_count;
    std::uint32_t rounds;
  };
  for (const Case c : {Case{0, 1}, Case{5000, 999}}) {
    SCOPED_TRACE(c.loop_count);
    EngineScene scene;
    base::SkillSequenceConfig sequence =
        sequence_on("F1", {{"1", 0, SeqStepAction::tap}}, "toggle");
    sequence.loopCount = c.loop_count;
    run_sequences(scene, {sequence});
    on_key_down("F1");
    on_key_up("F1");
    ASSERT_TRUE(scene.worker_ended("seq-player"));
    EXPECT_EQ(scene.output.presses("1"), c.rounds);
    EXPECT_EQ(scene.events(),
              (Events{R"(current-key "F1")", R"(active-kind "sequence")", R"(current-key "")",
                      R"(seq-finished {"reason":"completed","cause":"trigger-toggle","rounds":)" +
                          std::to_string(c.rounds) + R"(,"triggerKey":"F1"})"}));
    EXPECT_TRUE(scene.engine().seq_holding) << "left set after completing";
    EXPECT_EQ(scene.engine().seq_trigger.get(), std::nullopt);
    EXPECT_EQ(scene.engine().seq_injected.get(), (std::map<std::string, std::uint64_t>{}));
    const std::string lines = scene.log.read();
    EXPECT_NE(lines.find("[SEQ-LOOP] start gen=1 steps=1 humanize=false loop=Some(" +
                         std::to_string(c.rounds) + ")"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[SEQ-LOOP] 完成 " + std::to_string(c.rounds) + " 轮自动结束"),
              std::string::npos);
  }
}

TEST(SequencePlayer, AHoldReleaseInAWaitEndsThePlaybackWithin5ms) {
  EngineScene scene;
  run_sequences(scene, {sequence_on("F1", {{"1", 2000, SeqStepAction::tap}})});
  on_key_down("F1");
  ASSERT_TRUE(scene.run_to(1002));
  const std::uint64_t released_at = scene.fake.clock.monotonic_ms();
  on_key_up("F1");
  ASSERT_TRUE(scene.worker_ended("seq-player"));
  EXPECT_LE(scene.fake.clock.monotonic_ms() - released_at, 5u);
  EXPECT_EQ(scene.output.presses("1"), 1u);
  EXPECT_EQ(scene.engine().seq_trigger.get(), std::nullopt);
  EXPECT_EQ(scene.log.read().find("[SEQ-HEAL]"), std::string::npos);
}

TEST(SequencePlayer, AReleaseWhileTheTriggerIsStillDownHeals) {
  EngineScene scene;
  run_sequences(scene, {sequence_on("F1", {{"1", 2000, SeqStepAction::tap}})});
  on_key_down("F1");
  ASSERT_TRUE(scene.run_to(1002));
  scene.fake.key_state.set_down(0x70, true); // F1, as the system still reports it
  on_key_up("F1");
  ASSERT_TRUE(scene.run_until([&] { return scene.output.presses("1") >= 2; }));
  EXPECT_EQ(scene.output.times("1", true), (std::vector<std::uint64_t>{0, 2025}));
  EXPECT_TRUE(scene.engine().seq_holding);
  EXPECT_NE(scene.log.read().find("[SEQ-HEAL] 退出检查：F1 物理仍按住 → 自愈继续"),
            std::string::npos);
  scene.fake.key_state.set_down(0x70, false);
  on_key_up("F1");
  EXPECT_TRUE(scene.worker_ended("seq-player"));
}

TEST(SequencePlayer, AKeyHeldDownIsPressedAgainEachRoundAndLetGoAtTheEnd) {
  EngineScene scene;
  run_sequences(scene, {sequence_on("F1", {{"A", 0, SeqStepAction::down},
                                           {"A", 0, SeqStepAction::down},
                                           {"B", 100, SeqStepAction::tap},
                                           {"C", 0, SeqStepAction::up}})});
  on_key_down("F1");
  ASSERT_TRUE(scene.run_until([&] { return scene.output.presses("B") >= 3; }));
  on_key_up("F1");
  ASSERT_TRUE(scene.worker_ended("seq-player"));
  // Rounds of 128 ms: A down at 0, B tapped at 2, A pressed again after each round.
  EXPECT_EQ(scene.output.times("A", true), (std::vector<std::uint64_t>{0, 128, 256}));
  const std::vector<testing::SentKey> sent = scene.output.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().key, "A");
  EXPECT_FALSE(sent.back().down) << "let go at the end";
  EXPECT_EQ(scene.output.times("A", false).size(), 1u);
  EXPECT_EQ(scene.output.presses("C") + scene.output.times("C", false).size(), 0u)
      << "an up step of a key not held sends nothing";
  EXPECT_EQ(scene.engine().stats.get().perKey.at("A"), 1u);
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find(R"([SEQ-HOLD-REASSERT] round=2 重申按住键 ["A"])"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find(R"([SEQ-LOOP] released held keys: ["A"])"), std::string::npos);
}

TEST(SequencePlayer, ATapOfAHeldKeyLetsItGoFirst) {
  EngineScene scene;
  run_sequences(
      scene, {sequence_on("F1", {{"A", 0, SeqStepAction::down}, {"A", 1000, SeqStepAction::tap}})});
  on_key_down("F1");
  ASSERT_TRUE(scene.run_until([&] { return scene.output.sent().size() >= 4; }));
  EXPECT_EQ(scene.output.timeline(4), "A:D@0 A:U@1 A:D@26 A:U@51");
  on_key_up("F1");
  ASSERT_TRUE(scene.worker_ended("seq-player"));
  EXPECT_EQ(scene.output.sent().size(), 4u) << "A was no longer held";
}

TEST(SequencePlayer, ARestartLeavesTheOldPlayerToLetGoOfItsOwnKeysQuietly) {
  EngineScene scene;
  run_sequences(scene, {sequence_on("F1", {{"A", 1000, SeqStepAction::down}}),
                        sequence_on("F2", {{"B", 1000, SeqStepAction::tap}})});
  on_key_down("F1");
  ASSERT_TRUE(scene.run_to(500));
  (void)scene.events();
  on_key_down("F2");
  ASSERT_TRUE(scene.run_until([&] { return testing::threads_named("seq-player") == 1; }));
  EXPECT_EQ(scene.output.times("A", false).size(), 1u) << "the old player let go of A";
  EXPECT_EQ(scene.events(), (Events{R"(current-key "F2")", R"(active-kind "sequence")"}));
  EXPECT_EQ(scene.engine().seq_trigger.get(), "F2");
  EXPECT_EQ(scene.engine().seq_injected.get(),
            (std::map<std::string, std::uint64_t>{{"B", scene.engine().seq_gen}}));
  on_key_up("F2");
  EXPECT_TRUE(scene.worker_ended("seq-player"));
}

TEST(SequencePlayer, ThePlayersOwnKeysAreEchoesTheHandlersIgnore) {
  EngineScene scene;
  run_sequences(scene, {sequence_on("F1", {{"1", 1000, SeqStepAction::tap}})});
  on_key_down("F1");
  ASSERT_TRUE(testing::wait_until([&] { return scene.output.presses("1") == 1; })) << "in its tap";
  (void)scene.events();
  const std::uint64_t spray_gen = scene.engine().spray_gen;
  on_key_down("1"); // "1" is whitelisted: a press of the user's would start its repeat
  on_key_up("1");
  EXPECT_EQ(scene.engine().spray_gen, spray_gen);
  EXPECT_EQ(scene.current_key().get(), std::nullopt);
  EXPECT_EQ(scene.events(), Events{});
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find("[SEQ-SWALLOW] key=1"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[SEQ-SWALLOW-UP] key=1"), std::string::npos) << lines;
  on_key_up("F1");
  ASSERT_TRUE(scene.worker_ended("seq-player"));
  on_key_down("1");
  EXPECT_EQ(scene.current_key().get(), "1") << "once the playback has ended";
  on_key_up("1");
}

} // namespace
} // namespace qnvx::input
