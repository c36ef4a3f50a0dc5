#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/i18n.h"
#include "engine_scene.h"
#include "input/key_engine.h"
#include "input/sequence_player.h"
#include "wait_until.h"

namespace qnvx::input {
namespace {

using namespace std::chrono_literals;
using P = EnginePhase;
using Events = std::vector<std::string>;

const std::string kRunning = R"(phase-changed "running")";
const std::string kStopping = R"(phase-changed "stopping")";
const std::string kIdle = R"(phase-changed "idle")";
const std::string kError = R"(phase-changed "error")";
const std::string kNoKey = R"(current-key "")";

base::SkillSequenceConfig sequence_on(std::string trigger, bool enabled = true) {
  base::SkillSequenceConfig sequence;
  sequence.enabled = enabled;
  sequence.triggerKey = std::move(trigger);
  sequence.steps = {{"1", 100, base::SeqStepAction::tap}};
  return sequence;
}

using testing::EngineScene;

TEST(KeyEngine, AToggleOrStartWhileStoppingStopsAtOnceAndStartsAgain) {
  for (std::string_view command : {"toggle", "start"}) {
    SCOPED_TRACE(command);
    EngineScene scene;
    scene.give_keys();
    ASSERT_TRUE(scene.command("toggle"));
    EXPECT_EQ(scene.events(), (Events{kRunning, kNoKey}));
    ASSERT_TRUE(scene.command("toggle"));
    EXPECT_EQ(scene.engine().phase, P::stopping);
    EXPECT_EQ(scene.events(), (Events{kNoKey, kStopping}));
    ASSERT_TRUE(scene.command(command));
    EXPECT_EQ(scene.events(), (Events{kNoKey, kIdle, kRunning, kNoKey}));
    // The stop's idle step, a second later, finds the engine running and leaves it so.
    scene.settle();
    EXPECT_EQ(scene.engine().phase, P::running);
    EXPECT_EQ(scene.events(), Events{});
  }
}

TEST(KeyEngine, ANormalStopGoesIdleOneSecondLaterAndClearsTheCurrentKeyThen) {
  EngineScene scene;
  scene.give_keys();
  engine_start();
  scene.current_key().set("Q"); // a repeat is under way
  scene.engine().pressing.set("Q");
  (void)scene.events();

  engine_stop(scene.shell, false);
  engine_stop(scene.shell, false); // while stopping: nothing
  EXPECT_EQ(scene.events(), (Events{R"(current-key "Q")", kStopping}));
  ASSERT_TRUE(scene.fake.clock.wait_for_sleeps(1));
  scene.fake.clock.advance(999ms);
  EXPECT_EQ(scene.engine().phase, P::stopping);
  EXPECT_EQ(scene.current_key().get(), "Q");
  scene.fake.clock.advance(1ms);
  ASSERT_TRUE(testing::wait_until([&] { return scene.engine().phase == P::idle; }));
  scene.settle();
  EXPECT_EQ(scene.events(), Events{kIdle});
  EXPECT_EQ(scene.current_key().get(), std::nullopt);
  EXPECT_EQ(scene.engine().pressing.get(), "Q") << "cleared by the next start";
  EXPECT_EQ(scene.fake.clock.sleeps(), std::vector<std::chrono::nanoseconds>{1s})
      << "one idle step for the two stops";
}

TEST(KeyEngine, StartWithoutKeysRepliesTheErrorAndToggleMovesToTheErrorPhase) {
  EngineScene scene;
  EXPECT_EQ(scene.command("start"), web_host::Reply(std::unexpected("请先添加技能键")));
  EXPECT_EQ(scene.engine().phase, P::idle);
  app::UI_LANGUAGE = 3;
  EXPECT_EQ(scene.command("start"),
            web_host::Reply(std::unexpected("Please add a skill key first")));
  EXPECT_EQ(scene.engine().phase, P::idle);
  EXPECT_EQ(scene.engine().error.get(), std::nullopt);
  EXPECT_EQ(scene.events(), Events{});

  EXPECT_EQ(scene.command("toggle"), web_host::Reply(web_host::Json()));
  EXPECT_EQ(scene.engine().phase, P::error);
  EXPECT_EQ(scene.engine().error.get(), "Please add a skill key first");
  EXPECT_EQ(scene.events(), Events{kError});

  // With keys the next start clears the error.
  scene.give_keys();
  ASSERT_TRUE(scene.command("start"));
  EXPECT_EQ(scene.engine().phase, P::running);
  EXPECT_EQ(scene.engine().error.get(), std::nullopt);
  EXPECT_EQ(scene.events(), (Events{kRunning, kNoKey}));
}

TEST(KeyEngine, StartWhileRunningChangesNothing) {
  EngineScene scene;
  scene.give_keys({sequence_on("F1")});
  ASSERT_TRUE(scene.command("start"));
  scene.current_key().set("Q");
  scene.engine().seq_holding = true;
  scene.engine().seq_trigger.set("F1");
  const std::uint64_t seq_gen = scene.engine().seq_gen;
  (void)scene.events();
  EXPECT_EQ(scene.command("start"), web_host::Reply(web_host::Json()));
  EXPECT_EQ(scene.engine().phase, P::running);
  EXPECT_EQ(scene.current_key().get(), "Q");
  EXPECT_TRUE(scene.engine().seq_holding);
  EXPECT_EQ(scene.engine().seq_gen, seq_gen);
  EXPECT_EQ(scene.events(), Events{});
}

TEST(KeyEngine, AStartMarksTheHeldTriggersButNeverShift) {
  EngineScene scene;
  for (std::uint8_t code : {0x51, 0x10, 0x45, 0x52, 0x05}) // Q, Shift, E, R, XButton1
    scene.fake.key_state.set_down(code, true);
  mark_held(PHYS_HELD, 0x57); // W, left from before
  scene.give_keys({sequence_on("Q"), sequence_on("Shift"), sequence_on(" E "),
                   sequence_on("R", false), sequence_on("W"), sequence_on("Q"),
                   sequence_on("XButton1"), sequence_on("  ")});
  (void)scene.log.read();
  engine_start();
  EXPECT_TRUE(is_held(PHYS_HELD, 0x51));
  EXPECT_TRUE(is_held(PHYS_HELD, 0x45));
  EXPECT_TRUE(is_held(PHYS_HELD, 256));
  EXPECT_FALSE(is_held(PHYS_HELD, 0x10)) << "Shift";
  EXPECT_FALSE(is_held(PHYS_HELD, 0x52)) << "the trigger of a disabled sequence";
  EXPECT_FALSE(is_held(PHYS_HELD, 0x57)) << "cleared by the start";
  const std::string lines = scene.log.read();
  EXPECT_EQ(testing::count_occurrences(lines, "[HOLD-PASS] key=Q marked phys=1 at=F10"), 1u);
  EXPECT_EQ(testing::count_occurrences(lines, "[HOLD-PASS] key=E marked phys=1 at=F10"), 1u);
  EXPECT_EQ(testing::count_occurrences(lines, "[HOLD-PASS] key=XButton1 marked"), 1u);
  EXPECT_EQ(testing::count_occurrences(lines, "[HOLD-PASS]"), 3u) << lines;
}

TEST(KeyEngine, OnlyTheFirst28TriggersAreExamined) {
  EngineScene scene;
  std::vector<base::SkillSequenceConfig> sequences;
  std::vector<std::uint8_t> codes;
  for (char c = 'A'; c <= 'Z'; ++c)
    codes.push_back(static_cast<std::uint8_t>(c));
  for (char c = '1'; c <= '4'; ++c)
    codes.push_back(static_cast<std::uint8_t>(c));
  for (std::uint8_t code : codes) {
    scene.fake.key_state.set_down(code, true);
    sequences.push_back(sequence_on(std::string(1, static_cast<char>(code))));
  }
  ASSERT_EQ(sequences.size(), 30u);
  scene.give_keys(std::move(sequences));
  (void)scene.log.read();
  engine_start();
  EXPECT_EQ(testing::count_occurrences(scene.log.read(), "[HOLD-PASS]"), 28u);
  EXPECT_TRUE(is_held(PHYS_HELD, '2'));
  EXPECT_FALSE(is_held(PHYS_HELD, '3'));
  EXPECT_FALSE(is_held(PHYS_HELD, '4'));
}

TEST(KeyEngine, TheRunClockCountsOnlyWhileRunning) {
  EngineScene scene;
  const auto run_seconds = [&] { return scene.engine().stats.get().runSeconds; };
  ASSERT_TRUE(scene.command("tick_clock"));
  EXPECT_EQ(run_seconds(), 0u) << "idle";
  ASSERT_TRUE(scene.command("toggle")); // no keys: error
  ASSERT_TRUE(scene.command("tick_clock"));
  EXPECT_EQ(run_seconds(), 0u) << "error";
  scene.give_keys();
  ASSERT_TRUE(scene.command("start"));
  ASSERT_TRUE(scene.command("tick_clock"));
  ASSERT_TRUE(scene.command("tick_clock"));
  EXPECT_EQ(run_seconds(), 2u);
  ASSERT_TRUE(scene.command("toggle")); // stopping
  ASSERT_TRUE(scene.command("tick_clock"));
  EXPECT_EQ(run_seconds(), 2u) << "stopping";
}

// A playback as the sequence player leaves the engine's state while it plays.
void play(EngineScene& scene, std::string trigger) {
  scene.engine().seq_holding = true;
  scene.engine().seq_toggle_armed = true;
  scene.engine().seq_trigger.set(std::move(trigger));
}

TEST(KeyEngine, StopDuringAPlaybackEndsItAndAnnouncesTheAppStop) {
  EngineScene scene;
  scene.give_keys({sequence_on("F1")});
  engine_start();
  scene.current_key().set("Q");
  play(scene, "F1");
  mark_held(PHYS_HELD, 0x70);
  const std::uint64_t seq_gen = scene.engine().seq_gen;
  (void)scene.events();

  EXPECT_EQ(scene.command("stop"), web_host::Reply(web_host::Json()));
  EXPECT_EQ(scene.events(),
            (Events{kNoKey, kIdle,
                    R"(seq-finished {"reason":"cancelled","cause":"app-stop","rounds":null,)"
                    R"("triggerKey":"F1"})"}));
  EngineState& engine = scene.engine();
  EXPECT_EQ(engine.phase, P::idle);
  EXPECT_EQ(engine.seq_gen, seq_gen + 1);
  EXPECT_FALSE(engine.seq_holding);
  EXPECT_FALSE(engine.seq_toggle_armed);
  EXPECT_EQ(engine.seq_trigger.get(), std::nullopt);
  EXPECT_EQ(scene.current_key().get(), std::nullopt);
  EXPECT_FALSE(is_held(PHYS_HELD, 0x70));

  // A normal stop announces the key that is still repeating; with nothing playing, no end.
  engine_start();
  scene.current_key().set("Q");
  play(scene, "F1");
  engine_stop(scene.shell, false);
  engine_stop(scene.shell, true);
  EXPECT_EQ(scene.events(),
            (Events{kRunning, kNoKey, R"(current-key "Q")", kStopping,
                    R"(seq-finished {"reason":"cancelled","cause":"app-stop","rounds":null,)"
                    R"("triggerKey":"F1"})",
                    kNoKey, kIdle}));
}

TEST(KeyEngine, AProfileChangeInterruptsOnlyAPlayingSequence) {
  EngineScene scene;
  const std::uint64_t seq_gen = scene.engine().seq_gen;
  cancel_sequence("profile-switch");
  EXPECT_EQ(scene.engine().seq_gen, seq_gen + 1);
  EXPECT_EQ(scene.events(), Events{kNoKey});

  scene.current_key().set("Q");
  play(scene, "F2");
  cancel_sequence("profile-delete");
  EXPECT_EQ(scene.events(),
            (Events{R"(current-key "Q")",
                    R"(seq-finished {"reason":"interrupted","cause":"profile-delete",)"
                    R"("rounds":null,"triggerKey":"F2"})"}));
  // A trigger left from a playback that has ended counts as nothing playing.
  scene.engine().seq_trigger.set("F2");
  cancel_sequence("profile-new");
  EXPECT_EQ(scene.events(), Events{R"(current-key "Q")"});
}

TEST(KeyEngine, OnlyACompletedSequenceCountsItsRounds) {
  EngineScene scene;
  emit_seq_finished("completed", "trigger-toggle", true, 5, "F3");
  emit_seq_finished("completed", "trigger-toggle", false, 5, "F3");
  emit_seq_finished("cancelled", "hold-release", true, 5, "F3");
  EXPECT_EQ(scene.events(),
            (Events{R"(seq-finished {"reason":"completed","cause":"trigger-toggle","rounds":5,)"
                    R"("triggerKey":"F3"})",
                    R"(seq-finished {"reason":"completed","cause":"trigger-toggle","rounds":null,)"
                    R"("triggerKey":"F3"})",
                    R"(seq-finished {"reason":"cancelled","cause":"hold-release","rounds":null,)"
                    R"("triggerKey":"F3"})"}));
}

} // namespace
} // namespace qnvx::input
