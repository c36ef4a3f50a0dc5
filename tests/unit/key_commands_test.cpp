#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "key_tool_scene.h"

namespace qnvx::input {
namespace {

using testing::KeyToolScene;
using Names = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// The stored keys of the active (only) profile.
Json stored_keys(KeyToolScene& scene) {
  return scene.stored()["profiles"][0]["keys"];
}

Json update_args(std::string key, std::uint64_t interval, std::uint64_t jitter, std::string mode,
                 std::uint64_t taps) {
  return {{"key", std::move(key)}, {"intervalMs", interval},  {"humanize", false},
          {"jitterMs", jitter},    {"mode", std::move(mode)}, {"tapCount", taps}};
}

TEST(KeyCommands, AddKeyStoresTheCanonicalNameWithItsDefaultsOnceAndAnnouncesIt) {
  KeyToolScene scene;
  EXPECT_EQ(scene.reply("add_key", {{"key", " q "}}), "null");
  EXPECT_EQ(stored_keys(scene), Json::parse(R"([{"key":"Q","interval_ms":20,"humanize":true,
                                   "jitter_ms":30,"mode":"hold","tap_count":5}])"));
  ASSERT_EQ(scene.events.size(), 1u);
  EXPECT_EQ(scene.events[0].name, "config-changed");
  EXPECT_EQ(Json::parse(scene.events[0].payload)["profiles"][0]["keys"][0]["key"], "Q");
  (void)scene.event_names();

  // A key already listed, by any spelling of it, changes, writes and announces nothing.
  scene.forget_file();
  EXPECT_EQ(scene.reply("add_key", {{"key", "Q"}}), "null");
  EXPECT_EQ(scene.reply("add_key", {{"key", "q"}}), "null");
  EXPECT_EQ(scene.stored(), nullptr);
  EXPECT_EQ(scene.event_names(), Names{});

  // Mouse-button names are taken exactly as written; on the G HUB backend a key taps.
  scene.change_profile([](base::Profile& p) { p.backend = "lghub"; });
  EXPECT_EQ(scene.reply("add_key", {{"key", "LButton"}}), "null");
  EXPECT_EQ(stored_keys(scene)[1], Json::parse(R"({"key":"LButton","interval_ms":20,
                                   "humanize":true,"jitter_ms":30,"mode":"tap","tap_count":5})"));
  EXPECT_EQ(scene.reply("add_key", {{"key", "lbutton"}}), KeyToolScene::refusal("err.invalid_key"));
  EXPECT_EQ(scene.event_names(), Names{"config-changed"});
}

TEST(KeyCommands, AddKeyRefusesUnknownKeysSequenceTriggersAndBareHotkeys) {
  KeyToolScene scene;
  scene.change_settings([&](base::AppConfig& c) {
    c.profiles[0].sequences = {testing::one_step_sequence("F1"),
                               testing::one_step_sequence("F2", false)};
    c.chat_hotkey = "F7";
  });
  const std::uint64_t generation = app::app_state().config_generation;
  struct Case {
    const char* key;
    std::string reply;
  };
  const Case cases[] = {
      {"NoSuchKey", KeyToolScene::refusal("err.invalid_key")},
      {"", KeyToolScene::refusal("err.invalid_key")},
      {"f1", KeyToolScene::refusal("err.key_seq_conflict")},
      {"F10", KeyToolScene::refusal("err.key_hk_conflict",
                                    {{"k", "F10"}, {"name", "启停连按"}, {"hk", "F10"}})},
      {"F7", KeyToolScene::refusal("err.key_hk_conflict",
                                   {{"k", "F7"}, {"name", "快捷喊话"}, {"hk", "F7"}})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scene.reply("add_key", {{"key", c.key}}), c.reply) << c.key;
  EXPECT_EQ(scene.stored(), nullptr) << "a refusal writes nothing";
  EXPECT_EQ(scene.event_names(), Names{});
  EXPECT_EQ(app::app_state().config_generation, generation + std::size(cases))
      << "each call raised the generation";

  // A disabled sequence's trigger, and the chat hotkey while the chat bar is off, are free.
  scene.change_settings([](base::AppConfig& c) { c.chat_bar_enabled = false; });
  EXPECT_EQ(scene.reply("add_key", {{"key", "F2"}}), "null");
  EXPECT_EQ(scene.reply("add_key", {{"key", "F7"}}), "null");
  EXPECT_EQ(stored_keys(scene).size(), 2u);
  // A hotkey with modifiers never clashes with its key alone.
  scene.change_settings([](base::AppConfig& c) { c.hotkey_bindings.toggle = "Shift+F10"; });
  EXPECT_EQ(scene.reply("add_key", {{"key", "F10"}}), "null");
}

TEST(KeyCommands, UpdateKeyClampsEachSettingIntoItsBounds) {
  KeyToolScene scene;
  ASSERT_EQ(scene.reply("add_key", {{"key", "Q"}}), "null");
  struct Case {
    std::uint64_t interval, jitter;
    const char* mode;
    std::uint64_t taps;
    const char* stored;
  };
  const Case cases[] = {
      {0, 30, "both", 5, R"({"interval_ms":20,"jitter_ms":30,"mode":"both","tap_count":5})"},
      {10000, 30, "tap", 5, R"({"interval_ms":500,"jitter_ms":30,"mode":"tap","tap_count":5})"},
      {100, 250, "hold", 5, R"({"interval_ms":100,"jitter_ms":100,"mode":"hold","tap_count":5})"},
      {100, 0, "tap", 0, R"({"interval_ms":100,"jitter_ms":0,"mode":"tap","tap_count":1})"},
      {100, 0, "both", 99, R"({"interval_ms":100,"jitter_ms":0,"mode":"both","tap_count":30})"},
      {100, 0, "toggle", 30, R"({"interval_ms":100,"jitter_ms":0,"mode":"both","tap_count":30})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(scene.reply("update_key", update_args("Q", c.interval, c.jitter, c.mode, c.taps)),
              "null");
    Json expected = Json::parse(c.stored);
    Json entry = stored_keys(scene)[0];
    EXPECT_EQ(entry["key"], "Q");
    EXPECT_EQ(entry["humanize"], false);
    for (const auto& [field, value] : expected.items())
      EXPECT_EQ(entry[field], value) << field;
  }
  EXPECT_EQ(scene.event_names(), Names(std::size(cases) + 1, "config-changed"));
}

TEST(KeyCommands, RemoveAndUpdateOfAnAbsentKeyStillWriteAndAnnounce) {
  KeyToolScene scene;
  // A hand-edited file with the key twice.
  scene.change_profile([](base::Profile& p) {
    p.keys = {{.key = "Q"}, {.key = "E"}, {.key = "Q"}};
  });
  EXPECT_EQ(scene.reply("remove_key", {{"key", "Q"}}), "null");
  EXPECT_EQ(stored_keys(scene).size(), 1u);
  EXPECT_EQ(stored_keys(scene)[0]["key"], "E") << "every entry of the key goes";

  scene.forget_file();
  EXPECT_EQ(scene.reply("remove_key", {{"key", "Z"}}), "null");
  EXPECT_NE(scene.stored(), nullptr);
  scene.forget_file();
  EXPECT_EQ(scene.reply("update_key", update_args("Z", 100, 0, "tap", 1)), "null");
  EXPECT_NE(scene.stored(), nullptr);
  EXPECT_EQ(scene.event_names(), Names(3, "config-changed"));
}

TEST(KeyCommands, AFailedSaveIsTheReplyAndAnnouncesNothingButTheChangeStays) {
  KeyToolScene scene;
  scene.block_saves();
  for (const char* command : {"add_key", "remove_key"}) {
    const std::string reply = scene.reply(command, {{"key", "Q"}});
    EXPECT_TRUE(reply.starts_with("error: 写入配置失败: ")) << reply;
  }
  scene.unblock_saves();
  EXPECT_EQ(scene.event_names(), Names{});
  EXPECT_TRUE(scene.profile().keys.empty()) << "added, then removed";
}

} // namespace
} // namespace qnvx::input
