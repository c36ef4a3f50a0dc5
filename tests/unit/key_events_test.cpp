#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_scene.h"
#include "input/chat_flags.h"
#include "input/key_engine.h"
#include "input/key_events.h"
#include "wait_until.h"

namespace qnvx::input {
namespace {

using testing::EngineScene;
using Events = EngineScene::Events;
using Slot = std::optional<std::string>;

const std::string kNoKey = R"(current-key "")";
const std::string kSpray = R"(active-kind "spray")";
const std::string kSequence = R"(active-kind "sequence")";

std::string current_key_event(std::string_view key) {
  return "current-key \"" + std::string(key) + "\"";
}

base::SkillSequenceConfig sequence_on(std::string trigger, std::string mode = "hold",
                                      std::uint32_t delay_ms = 10'000) {
  base::SkillSequenceConfig sequence;
  sequence.enabled = true;
  sequence.triggerKey = std::move(trigger);
  sequence.triggerMode = std::move(mode);
  sequence.humanize = false;
  sequence.steps = {{"1", delay_ms, base::SeqStepAction::tap}};
  return sequence;
}

// The engine running on a profile of the backend whose whitelist is F in `mode` and G, with
// `sequences`, and debug mode on.
void run_engine(EngineScene& scene, std::string_view mode, std::string backend = "vendor",
                std::vector<base::SkillSequenceConfig> sequences = {}) {
  scene.debug_mode();
  scene.change_profile([&](base::Profile& p) {
    p.backend = std::move(backend);
    p.keys = {{.key = "F", .interval_ms = 20, .mode = std::string(mode)}, {.key = "G"}};
    p.sequences = std::move(sequences);
  });
  engine_start();
  (void)scene.events();
  (void)scene.log.read();
}

// The player of a playback that has just started is in its first tap, where it stays until the
// clock moves.
void wait_for_first_tap(EngineScene& scene) {
  ASSERT_TRUE(testing::wait_until([&] { return scene.output.presses("1") == 1; }));
}

// The repeat state a case starts from or ends with.
struct RepeatFields {
  Slot pressing;
  Slot current;
  bool tap_rel = false;
  bool operator==(const RepeatFields&) const = default;
};

void set_fields(EngineScene& scene, const RepeatFields& fields) {
  scene.engine().pressing.set(fields.pressing);
  scene.current_key().set(fields.current);
  scene.engine().tap_rel.set(fields.tap_rel);
}

RepeatFields fields_of(EngineScene& scene) {
  return {scene.engine().pressing.get(), scene.current_key().get(), scene.engine().tap_rel.get()};
}

std::ostream& operator<<(std::ostream& out, const RepeatFields& f) {
  return out << "pressing=" << f.pressing.value_or("-") << " current=" << f.current.value_or("-")
             << " tap_rel=" << f.tap_rel;
}

// One line of a decision table: the key pressed or released is always F; G is the other key.
struct DecisionCase {
  const char* line = nullptr;
  RepeatFields before = {};
  std::string mode = {}; // F's mode: "tap" is run on an "lghub" profile
  bool listed = true;    // F is whitelisted (otherwise F is removed from the list)
  RepeatFields after = {};
  bool starts = false; // a repeat of F starts
  Events events = {};
  const char* log = nullptr; // a line the decision writes
};

void check_decision(const DecisionCase& c, void (*handler)(std::string_view)) {
  SCOPED_TRACE(c.line);
  EngineScene scene;
  run_engine(scene, c.mode, c.mode == "tap" ? "lghub" : "vendor");
  if (!c.listed)
    scene.change_profile(
        [](base::Profile& p) { std::erase_if(p.keys, [](auto& k) { return k.key == "F"; }); });
  set_fields(scene, c.before);
  const std::uint64_t spray_gen = scene.engine().spray_gen;
  handler("F");
  EXPECT_EQ(scene.engine().spray_gen, spray_gen + (c.starts ? 1 : 0));
  EXPECT_EQ(scene.events(), c.events);
  // A started worker changes none of these before its key has been pressed in full.
  EXPECT_EQ(fields_of(scene), c.after);
  const std::string lines = scene.log.read();
  if (c.log) {
    EXPECT_NE(lines.find(c.log), std::string::npos) << lines;
  }
}

TEST(KeyEvents, AKeyDownDecidesByTheRepeatState) {
  const Slot F = "F", G = "G", none;
  const DecisionCase cases[] = {
      {"pressing k: a new press of the held key", {F, F, true}, "hold", true, {F, F, false}},
      {"pressing another key: nothing interrupts it",
       {G, G, true},
       "hold",
       true,
       {G, G, true},
       false,
       {},
       "[NO-INTERRUPT] main=G by=F (不打断语义)"},
      {"current k, tap: it keeps repeating",
       {none, F, true},
       "tap",
       true,
       {none, F, true},
       false,
       {},
       "[TAP-REPRESS] key=F 再按保持连发（仅白名单外键可停）"},
      {"current k, other mode", {none, F, true}, "both", true, {none, F, false}},
      {"current another key, k listed: switched",
       {none, G, true},
       "hold",
       true,
       {F, F, false},
       true,
       {kNoKey, current_key_event("F"), kSpray}},
      {"nothing repeats, k listed: started (tap: not pressing)",
       {none, none, true},
       "tap",
       true,
       {none, F, false},
       true,
       {current_key_event("F"), kSpray}},
      {"current some key, k not listed: stopped",
       {none, G, true},
       "hold",
       false,
       {none, none, false},
       false,
       {kNoKey},
       "[STOP-BY-OTHER] key=F 白名单外键停止连发"},
      {"nothing repeats, k not listed", {none, none, true}, "hold", false, {none, none, true}},
  };
  for (const DecisionCase& c : cases)
    check_decision(c, on_key_down);
}

TEST(KeyEvents, AKeyUpDecidesByTheRepeatState) {
  const Slot F = "F", G = "G", none;
  const DecisionCase cases[] = {
      {"pressing another key: no-op",
       {G, G, false},
       "hold",
       true,
       {G, G, false},
       false,
       {},
       "[OTHER-UP] key=F main=G (no-op, 不打断语义)"},
      {"pressing k, tap: the repeat survives", {F, F, false}, "tap", true, {none, F, false}},
      {"pressing k, both, current k: tap count finishes",
       {F, F, false},
       "both",
       true,
       {F, F, true}},
      {"pressing k, both, current another key",
       {F, G, false},
       "both",
       true,
       {none, none, true},
       false,
       {kNoKey}},
      {"pressing k, hold, current k",
       {F, F, false},
       "hold",
       true,
       {none, none, false},
       false,
       {kNoKey}},
      {"pressing k, hold, current another key stays",
       {F, G, false},
       "hold",
       true,
       {none, G, false},
       false,
       {kNoKey}},
      {"nothing pressed, tap", {none, F, false}, "tap", true, {none, F, false}},
      {"nothing pressed, both", {none, F, false}, "both", true, {none, F, true}},
      {"nothing pressed, hold, current k",
       {none, F, false},
       "hold",
       true,
       {none, none, false},
       false,
       {kNoKey}},
      {"nothing pressed, hold, current another key",
       {none, G, false},
       "hold",
       true,
       {none, G, false}},
  };
  for (const DecisionCase& c : cases)
    check_decision(c, on_key_up);
}

TEST(KeyEvents, TheDecisionLinesShowTheRepeatState) {
  EngineScene scene;
  run_engine(scene, "hold");
  set_fields(scene, {"G", "G", true});
  on_key_down("F");
  on_key_up("F");
  const std::string lines = scene.log.read();
  EXPECT_NE(
      lines.find(
          R"([DOWN] key=F whitelist=true | pressing=Some("G") current=Some("G") tap_rel=true)"),
      std::string::npos)
      << lines;
  EXPECT_NE(lines.find(R"([UP] key=F | pressing=Some("G") current=Some("G") tap_rel=true)"),
            std::string::npos)
      << lines;
}

TEST(KeyEvents, TheModeOfAKeyDependsOnTheBackendForTapOnly) {
  base::Profile profile;
  profile.keys = {{.key = "F", .mode = "tap"},
                  {.key = "G", .mode = "both"},
                  {.key = "H", .mode = "toggle"},
                  {.key = "F", .mode = "both"}};
  for (const char* backend : {"lghub", "vendor", "LGHUB"}) {
    SCOPED_TRACE(backend);
    profile.backend = backend;
    EXPECT_EQ(effective_key_mode(profile, "F"), profile.backend == "lghub" ? "tap" : "hold");
    EXPECT_EQ(effective_key_mode(profile, "G"), "both");
    EXPECT_EQ(effective_key_mode(profile, "H"), "toggle") << "another text, which acts as hold";
    EXPECT_EQ(effective_key_mode(profile, "f"), "hold") << "not listed";
  }
}

TEST(KeyEvents, NothingHappensUnlessTheEngineRuns) {
  EngineScene scene;
  run_engine(scene, "hold", "vendor", {sequence_on("F1")});
  engine_stop(scene.shell, true);
  (void)scene.events();
  for (const char* key : {"F", "F1", "Z"}) {
    on_key_down(key);
    on_key_up(key);
  }
  EXPECT_EQ(scene.events(), Events{});
  EXPECT_EQ(scene.current_key().get(), std::nullopt);
  EXPECT_FALSE(scene.engine().seq_holding);
}

TEST(KeyEvents, WhileQuickChatHoldsTheKeyboardNoKeyDownStartsAnything) {
  for (std::atomic<bool>* flag : {&CHAT_WINDOW_OPEN, &CHAT_SENDING}) {
    EngineScene scene;
    run_engine(scene, "hold", "vendor", {sequence_on("F1")});
    *flag = true;
    on_key_down("F");
    on_key_down("F1");
    EXPECT_EQ(scene.events(), Events{});
    EXPECT_EQ(scene.current_key().get(), std::nullopt);
    EXPECT_NE(scene.log.read().find("[TRIGGER] 喊话窗占用中 → 不启动连发（key=F1）"),
              std::string::npos);
    // A key-up is still handled.
    scene.current_key().set("F");
    scene.engine().pressing.set("F");
    on_key_up("F");
    EXPECT_EQ(scene.current_key().get(), std::nullopt);
    *flag = false;
  }
}

TEST(KeyEvents, AHoldTriggerPlaysWhileHeld) {
  EngineScene scene;
  run_engine(scene, "hold", "vendor", {sequence_on("F1")});
  scene.current_key().set("G"); // a repeat runs beside it and is left alone
  const std::uint64_t seq_gen = scene.engine().seq_gen;
  on_key_down("F1");
  wait_for_first_tap(scene);
  EXPECT_EQ(scene.events(), (Events{current_key_event("F1"), kSequence}));
  EXPECT_EQ(scene.engine().seq_gen, seq_gen + 1);
  EXPECT_TRUE(scene.engine().seq_holding);
  EXPECT_EQ(scene.engine().seq_trigger.get(), "F1");

  on_key_down("F1"); // the keyboard's own auto-repeat
  EXPECT_EQ(scene.engine().seq_gen, seq_gen + 1);
  EXPECT_NE(scene.log.read().find("[SEQ-DOWN] key=F1 自动重复/重复按下 → 忽略（已在播）"),
            std::string::npos);

  on_key_up("F1");
  EXPECT_EQ(scene.events(),
            (Events{current_key_event("G"),
                    R"(seq-finished {"reason":"cancelled","cause":"hold-release","rounds":null,)"
                    R"("triggerKey":"F1"})"}));
  EXPECT_FALSE(scene.engine().seq_holding);
  EXPECT_EQ(scene.current_key().get(), "G");
  ASSERT_TRUE(scene.worker_ended("seq-player"));
  EXPECT_EQ(scene.engine().seq_trigger.get(), std::nullopt) << "cleared by its player's end";
}

TEST(KeyEvents, TheReleaseOfATriggerThatIsNotPlayingEndsThePlaybackWithoutAnEvent) {
  EngineScene scene;
  run_engine(scene, "hold", "vendor", {sequence_on("F1"), sequence_on("F2")});
  on_key_down("F1");
  wait_for_first_tap(scene);
  (void)scene.events();
  on_key_up("F2");
  EXPECT_EQ(scene.events(), Events{kNoKey});
  EXPECT_FALSE(scene.engine().seq_holding);
  EXPECT_EQ(scene.engine().seq_trigger.get(), std::nullopt);
}

TEST(KeyEvents, AToggleTriggerStartsOnItsReleaseAndStopsOnTheNext) {
  EngineScene scene;
  run_engine(scene, "hold", "vendor", {sequence_on("F1", "toggle")});
  on_key_down("F1");
  EXPECT_FALSE(scene.engine().seq_toggle_armed);
  EXPECT_EQ(scene.events(), Events{});
  on_key_up("F1");
  wait_for_first_tap(scene);
  EXPECT_EQ(scene.events(), (Events{current_key_event("F1"), kSequence}));
  EXPECT_TRUE(scene.engine().seq_holding);
  const std::string started = scene.log.read();
  EXPECT_NE(started.find("[SEQ-TOGGLE] key=F1 松开 → 开始播放 gen=1 steps=1"), std::string::npos)
      << started;

  on_key_down("F1");
  EXPECT_TRUE(scene.engine().seq_toggle_armed);
  on_key_up("F1");
  EXPECT_EQ(scene.events(),
            (Events{kNoKey,
                    R"(seq-finished {"reason":"cancelled","cause":"trigger-toggle","rounds":null,)"
                    R"("triggerKey":"F1"})"}));
  EXPECT_FALSE(scene.engine().seq_holding);
  EXPECT_FALSE(scene.engine().seq_toggle_armed);
  EXPECT_EQ(scene.engine().seq_trigger.get(), std::nullopt);
}

TEST(KeyEvents, ATriggerWithoutStepsIsAnOrdinaryKeyOnItsPress) {
  EngineScene scene;
  base::SkillSequenceConfig empty = sequence_on("F");
  empty.steps.clear();
  run_engine(scene, "hold", "vendor", {empty});
  on_key_down("F");
  EXPECT_EQ(scene.events(), (Events{current_key_event("F"), kSpray}));
  EXPECT_FALSE(scene.engine().seq_holding);
}

TEST(KeyEvents, AKeyTheSequenceTypedIsAnEchoOnlyForTheCurrentPlayback) {
  EngineScene scene;
  run_engine(scene, "hold");
  EngineState& engine = scene.engine();
  engine.seq_injected.set({{"F", engine.seq_gen + 1}});
  EXPECT_EQ(is_sequence_echo("F"), std::nullopt) << "nothing plays";
  engine.seq_holding = true;
  EXPECT_EQ(is_sequence_echo("F"), engine.seq_gen + 1);
  EXPECT_EQ(is_sequence_echo("G"), std::nullopt);

  // Injected by an older playback: an ordinary press.
  on_key_down("F");
  EXPECT_EQ(scene.current_key().get(), "F");
  on_key_up("F");
  EXPECT_EQ(scene.current_key().get(), std::nullopt);
  ASSERT_TRUE(scene.worker_ended("key-repeat"));

  ++engine.seq_gen;
  (void)scene.events();
  (void)scene.log.read();
  on_key_down("F");
  on_key_up("F");
  EXPECT_EQ(scene.events(), Events{});
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find("[SEQ-SWALLOW] key=F 序列在播，忽略注入回显"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[SEQ-SWALLOW-UP] key=F 序列在播，忽略注入回显"), std::string::npos)
      << lines;
  engine.seq_holding = false;
}

TEST(MouseRelease, AHeldButtonsReleasePassesAndEndsItsMarks) {
  constexpr std::uint16_t kX1 = 256;
  constexpr std::uint8_t kX1Down = 8;
  struct Case {
    const char* line;
    MouseRelease release;
    bool swallowed;
    bool held_after;
    std::uint8_t buttons_after; // of MOUSE_PHYS_BUTTONS, which starts as X1 and L down
  };
  const std::uint8_t both = kX1Down | 1;
  const Case cases[] = {
      {"swallowed, not held", {false, false, kX1, true, true, "XButton1"}, true, false, 1},
      {"swallowed but held: passes", {false, true, kX1, true, true, "XButton1"}, false, false, 1},
      {"injected, held, button up: bit cleared",
       {true, true, kX1, true, false, "XButton1"},
       false,
       false,
       both},
      {"injected, held, button down: bit kept",
       {true, true, kX1, false, true, "XButton1"},
       false,
       true,
       both},
      {"injected, not held: nothing",
       {true, false, kX1, true, true, "XButton1"},
       true,
       false,
       both},
      {"physical, held, no bit number",
       {false, true, std::nullopt, false, true, "XButton1"},
       false,
       true,
       1},
      {"physical, held, bit beyond the map",
       {false, true, 300, false, true, "XButton1"},
       false,
       true,
       1},
      {"physical, a name of another case clears no button",
       {false, false, kX1, false, true, "xbutton1"},
       false,
       false,
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    clear_held(PHYS_HELD);
    if (c.release.held) mark_held(PHYS_HELD, kX1);
    MOUSE_PHYS_BUTTONS = both;
    EXPECT_EQ(mouse_release_decision(c.release), c.swallowed);
    EXPECT_EQ(is_held(PHYS_HELD, kX1), c.held_after);
    EXPECT_EQ(MOUSE_PHYS_BUTTONS, c.buttons_after);
  }
  clear_held(PHYS_HELD);
  MOUSE_PHYS_BUTTONS = 0;
}

} // namespace
} // namespace qnvx::input
