#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_codec.h"
#include "input/sequence_commands.h"
#include "key_tool_scene.h"

namespace qnvx::input {
namespace {

using testing::KeyToolScene;
using Json = nlohmann::ordered_json;
using Sequences = std::vector<base::SkillSequenceConfig>;

base::SkillSequenceConfig sequence(std::string name, std::string trigger, bool enabled = true,
                                   std::vector<base::SkillSequenceStep> steps = {{"1", 100}}) {
  base::SkillSequenceConfig made;
  made.enabled = enabled;
  made.triggerKey = std::move(trigger);
  made.steps = std::move(steps);
  made.name = std::move(name);
  return made;
}

Json set_args(const base::SkillSequenceConfig& seq, std::optional<std::string> old_name = {}) {
  Json args{{"seq", base::json_form::to_ordered_value(seq)}};
  if (old_name) args["oldName"] = *old_name;
  return args;
}

// The names of the stored sequences of the active profile, "name@trigger" ("@F1" unnamed).
std::vector<std::string> stored_sequences(KeyToolScene& scene) {
  std::vector<std::string> names;
  for (const auto& s : scene.profile().sequences)
    names.push_back(s.name + "@" + s.triggerKey + (s.enabled ? "" : " off"));
  return names;
}

Sequences twenty() {
  Sequences all;
  for (int i = 0; i < 20; ++i)
    all.push_back(sequence("S" + std::to_string(i), "F" + std::to_string(i % 12 + 1), i < 12));
  return all;
}

TEST(SequenceCommands, AStoreIsRefusedWithItsMessageOrStored) {
  struct Case {
    const char* what;
    Sequences before;
    base::SkillSequenceConfig seq;
    std::optional<std::string> old_name;
    std::string reply;
    std::vector<std::string> after; // unchanged when the store is refused
  };
  const Case cases[] = {
      {"a whitelisted trigger",
       {},
       sequence("", "Q"),
       {},
       KeyToolScene::refusal("err.seq_key_conflict", {{"k", "Q"}}),
       {}},
      {"a second enabled F1",
       {sequence("A", "F1")},
       sequence("B", "F1"),
       {},
       KeyToolScene::refusal("err.seq_trigger_dup", {{"k", "F1"}}),
       {"A@F1"}},
      {"a disabled F1 beside an enabled one",
       {sequence("A", "F1")},
       sequence("B", "F1", false),
       {},
       "null",
       {"A@F1", "B@F1 off"}},
      {"a bare hotkey",
       {},
       sequence("", "F10"),
       {},
       KeyToolScene::refusal("err.seq_vs_hotkey",
                             {{"k", "F10"}, {"name", "启停连按"}, {"hk", "F10"}}),
       {}},
      {"a rename onto another name",
       {sequence("A", "F1"), sequence("B", "F2")},
       sequence("B", "F3"),
       "A",
       KeyToolScene::refusal("err.seq_name_dup", {{"k", "B"}}),
       {"A@F1", "B@F2"}},
      {"a rename",
       {sequence("A", "F1"), sequence("B", "F2")},
       sequence("C", "F3"),
       "A",
       "null",
       {"C@F3", "B@F2"}},
      {"an existing name without oldName overwrites",
       {sequence("A", "F1")},
       sequence("A", "F4"),
       {},
       "null",
       {"A@F4"}},
      {"an unnamed one is found by its trigger",
       {sequence("", "F1"), sequence("", "F2")},
       sequence("", "F2", false),
       "",
       "null",
       {"@F1", "@F2 off"}},
      {"no steps: stored off, unchecked",
       {},
       sequence("", "F10", true, {}),
       {},
       "null",
       {"@F10 off"}},
      {"a trigger that is no key",
       {},
       sequence("", "NoSuchKey"),
       {},
       KeyToolScene::refusal("err.invalid_key"),
       {}},
      {"a step key that is no key",
       {},
       sequence("", "F1", true, {{"1", 10}, {"??", 10}}),
       {},
       KeyToolScene::refusal("err.invalid_key"),
       {}},
      {"a trigger in another spelling", {}, sequence("", "f3"), {}, "null", {"@F3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyToolScene scene;
    scene.change_profile([&](base::Profile& p) {
      p.keys = {{.key = "Q"}};
      p.sequences = c.before;
    });
    std::vector<std::string> before = stored_sequences(scene);
    EXPECT_EQ(scene.reply("set_skill_sequence", set_args(c.seq, c.old_name)), c.reply);
    EXPECT_EQ(stored_sequences(scene), c.reply == "null" ? c.after : before);
    EXPECT_EQ(scene.stored() == nullptr, c.reply != "null") << "saved exactly on success";
    EXPECT_EQ(scene.event_names(), std::vector<std::string>{}) << "never announced";
  }
}

TEST(SequenceCommands, TheTwentyFirstIsRefusedWhileEditingOneOfTwentyPasses) {
  KeyToolScene scene;
  scene.change_profile([](base::Profile& p) { p.sequences = twenty(); });
  EXPECT_EQ(scene.reply("set_skill_sequence", set_args(sequence("S20", "F12", false))),
            KeyToolScene::refusal("err.seq_max", {{"n", "20"}}));
  EXPECT_EQ(scene.reply("set_skill_sequence", set_args(sequence("S19", "F12", false))), "null");
  EXPECT_EQ(scene.profile().sequences.size(), 20u);
}

TEST(SequenceCommands, AStoredSequenceIsNormalised) {
  KeyToolScene scene;
  base::SkillSequenceConfig long_one = sequence("  " + std::string(30, 'n') + "  ", "XButton1");
  long_one.steps.assign(150, {" q ", 100});
  long_one.steps[0].delayMs = 0;
  long_one.steps[1].delayMs = 70000;
  long_one.triggerMode = "Toggle";
  const std::pair<std::uint32_t, std::uint32_t> loops[] = {{0, 1}, {5000, 999}, {7, 7}};
  for (auto [loop, stored] : loops) {
    long_one.loopCount = loop;
    ASSERT_EQ(scene.reply("set_skill_sequence", set_args(long_one)), "null");
    const base::SkillSequenceConfig kept = scene.profile().sequences.at(0);
    EXPECT_EQ(kept.loopCount, stored);
    EXPECT_EQ(kept.steps.size(), 100u);
    EXPECT_EQ(kept.steps[0].delayMs, 1u);
    EXPECT_EQ(kept.steps[1].delayMs, 60000u);
    EXPECT_EQ(kept.steps[2].key, "Q") << "keys under their canonical names";
    EXPECT_EQ(kept.triggerKey, "XButton1");
    EXPECT_EQ(kept.triggerMode, "hold");
  }
  EXPECT_EQ(stored_sequences(scene), std::vector<std::string>{std::string(24, 'n') + "@XButton1"})
      << "trimmed, cut to 24 characters, and found again by that name";
  // Characters, not bytes, are counted.
  ASSERT_EQ(
      scene.reply("set_skill_sequence",
                  set_args(sequence(
                      "\u3000" + std::string(10, 'x') + "技能循环方案名称很长很长很长很长", "F5"))),
      "null");
  EXPECT_EQ(scene.profile().sequences.at(1).name,
            std::string(10, 'x') + "技能循环方案名称很长很长很长");
}

TEST(SequenceCommands, SaveEndsAPlayingSequenceButARefusalLeavesItAlone) {
  KeyToolScene scene;
  EngineState& engine = app::app_state().engine;
  scene.change_profile([](base::Profile& p) { p.sequences = twenty(); });
  engine.seq_holding = true;
  engine.seq_gen = 5;
  for (const auto& refused : {sequence("S20", "F12", false), sequence("X", "F1")}) {
    EXPECT_NE(scene.reply("set_skill_sequence", set_args(refused)), "null");
    EXPECT_TRUE(engine.seq_holding);
    EXPECT_EQ(engine.seq_gen, 5u);
  }
  // The same trigger: the playback is ended by its generation only.
  EXPECT_EQ(scene.reply("set_skill_sequence", set_args(sequence("S0", "F1"))), "null");
  EXPECT_TRUE(engine.seq_holding);
  EXPECT_EQ(engine.seq_gen, 6u);
  EXPECT_EQ(scene.reply("set_skill_sequence", set_args(sequence("S0", "Kp1"))), "null");
  EXPECT_FALSE(engine.seq_holding);
  EXPECT_EQ(engine.seq_gen, 7u);

  // A failed save keeps the change and leaves the generation.
  scene.block_saves();
  const std::string failed = scene.reply("set_skill_sequence", set_args(sequence("S0", "Kp2")));
  scene.unblock_saves();
  EXPECT_TRUE(failed.starts_with("error: 写入配置失败: ")) << failed;
  EXPECT_EQ(engine.seq_gen, 7u);
  EXPECT_EQ(scene.profile().sequences.at(0).triggerKey, "Kp2");
}

TEST(SequenceCommands, DeleteGoesByTrimmedNameOrForUnnamedOnesByTrigger) {
  KeyToolScene scene;
  EngineState& engine = app::app_state().engine;
  scene.change_profile([](base::Profile& p) {
    p.sequences = {sequence("A", "F1"), sequence("", "F1", false), sequence("", "F2", false),
                   sequence("B", "F2", false)};
  });
  engine.seq_holding = true;
  EXPECT_EQ(scene.reply("delete_skill_sequence", {{"triggerKey", "F9"}, {"name", "A "}}), "null");
  EXPECT_EQ(stored_sequences(scene), (std::vector<std::string>{"@F1 off", "@F2 off", "B@F2 off"}));
  EXPECT_FALSE(engine.seq_holding);
  EXPECT_EQ(engine.seq_gen, 1u);
  EXPECT_EQ(scene.reply("delete_skill_sequence", {{"triggerKey", "F2"}, {"name", "  "}}), "null");
  EXPECT_EQ(stored_sequences(scene), (std::vector<std::string>{"@F1 off", "B@F2 off"}))
      << "a named sequence is never deleted by its trigger";
  scene.forget_file();
  engine.seq_holding = true;
  EXPECT_EQ(scene.reply("delete_skill_sequence", {{"triggerKey", "F7"}}), "null");
  EXPECT_EQ(scene.stored(), nullptr) << "nothing to delete: nothing saved";
  EXPECT_TRUE(engine.seq_holding);
  EXPECT_EQ(engine.seq_gen, 2u);
}

TEST(SequenceCommands, GetGivesTheFirstEnabledSequenceElseTheFirstElseNull) {
  KeyToolScene scene;
  EXPECT_EQ(scene.reply("get_skill_sequence"), "null");
  scene.change_profile([](base::Profile& p) {
    p.sequences = {sequence("A", "F1", false), sequence("B", "F2", false)};
  });
  EXPECT_EQ(Json::parse(scene.reply("get_skill_sequence"))["name"], "A");
  scene.change_profile([](base::Profile& p) { p.sequences[1].enabled = true; });
  EXPECT_EQ(scene.reply("get_skill_sequence"), base::serialize_skill_sequence(sequence("B", "F2")));
}

TEST(SequenceCommands, HotkeyConflictsAreBareBindingsInTheirOrder) {
  base::AppConfig settings = base::default_app_config();
  settings.hotkey_bindings.meterLock = "F6";
  settings.hotkey_bindings.pvpMode = "F6";
  settings.chat_hotkey = "XButton2";
  EXPECT_EQ(check_hotkey_conflicts(settings, "F6"), (HotkeyConflict{"水表锁定", "F6"}));
  settings.hotkey_bindings.meterLock = "Alt+F6";
  EXPECT_EQ(check_hotkey_conflicts(settings, "F6"), (HotkeyConflict{"PVP 模式切换", "F6"}));
  EXPECT_EQ(check_hotkey_conflicts(settings, "XButton2"), (HotkeyConflict{"快捷喊话", "XButton2"}));
  settings.chat_bar_enabled = false;
  EXPECT_EQ(check_hotkey_conflicts(settings, "XButton2"), std::nullopt);
  EXPECT_EQ(check_hotkey_conflicts(settings, "Z"), std::nullopt) << "Ctrl+Alt+Z needs modifiers";
}

} // namespace
} // namespace qnvx::input
