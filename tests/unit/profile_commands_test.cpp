#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "engine_scene.h"

namespace qnvx::input {
namespace {

using testing::EngineScene;
using Json = nlohmann::ordered_json;
using Names = std::vector<std::string>;

std::string reply(EngineScene& scene, std::string_view command, const web_host::Json& args) {
  auto r = testing::run_command(command, args, scene.shell);
  return r ? web_host::value_text(*r) : "error: " + r.error();
}

std::string
refusal(std::string_view key,
        std::initializer_list<std::pair<std::string_view, std::string_view>> pairs = {}) {
  return "error: " + app::i18n_format(key, pairs);
}

base::Profile profile(std::string name, std::string key = "Q") {
  base::Profile made{std::move(name), {{.key = std::move(key)}}, "vendor", {}};
  base::SkillSequenceConfig sequence;
  sequence.enabled = true;
  sequence.triggerKey = "F" + std::to_string(made.name.size());
  sequence.steps = {{"1", 100}};
  made.sequences = {sequence};
  return made;
}

void set_profiles(std::vector<base::Profile> profiles, std::uint64_t active) {
  app::change_settings([&](base::AppConfig& c) {
    c.profiles = std::move(profiles);
    c.active_profile = active;
  });
}

base::AppConfig settings() {
  app::AppState& state = app::app_state();
  std::shared_lock lock(state.config_mutex);
  return state.config;
}

// "name name ..." of the profiles in memory, and the stored active index.
std::string listed() {
  const base::AppConfig config = settings();
  std::string text;
  for (const base::Profile& p : config.profiles)
    text += p.name + " ";
  return text + "@" + std::to_string(config.active_profile);
}

// Whether the last command wrote config.json; forgets it for the next look.
bool saved() {
  const bool written = std::filesystem::exists(app::config_file_path());
  std::filesystem::remove(app::config_file_path());
  return written;
}

// The events' names, and the cause of a "seq-finished" beside its name.
Names event_names(EngineScene& scene) {
  Names names;
  for (const std::string& event : scene.events()) {
    const std::string name = event.substr(0, event.find(' '));
    if (name != "seq-finished") {
      names.push_back(name);
      continue;
    }
    const Json finished = Json::parse(event.substr(event.find(' ') + 1));
    names.push_back(name + " " + finished["reason"].get<std::string>() + " " +
                    finished["cause"].get<std::string>());
  }
  return names;
}

void play(EngineScene& scene) {
  scene.engine().seq_holding = true;
  scene.engine().seq_trigger.set("F1");
}

TEST(ProfileCommands, DeletingKeepsTheActiveIndexWithinTheListSoTheSuccessorTakesOver) {
  struct Case {
    std::uint64_t active, index;
    const char* after;
  };
  const Case cases[] = {
      {2, 0, "B C @1"},                     // C stays active
      {1, 0, "B C @1"},                     // B's index now names C
      {1, 1, "A C @1"},                     // the active one goes: its successor
      {2, 2, "A B @1"},                     // the last one goes: the new last
      {0, 2, "A B @0"}, {1, 9, "A B C @1"}, // past the end: nothing goes, and it is no error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    EngineScene scene;
    set_profiles({profile("A"), profile("B"), profile("C")}, c.active);
    (void)scene.events();
    EXPECT_EQ(reply(scene, "delete_profile", {{"index", c.index}}), "null");
    EXPECT_EQ(listed(), c.after);
    EXPECT_TRUE(saved());
    EXPECT_EQ(event_names(scene), (Names{"config-changed", "current-key"}));
  }

  EngineScene scene;
  set_profiles({profile("A")}, 0);
  (void)scene.events();
  EXPECT_EQ(reply(scene, "delete_profile", {{"index", 0}}), refusal("err.keep_one"));
  EXPECT_EQ(listed(), "A @0");
  EXPECT_FALSE(saved());
  EXPECT_EQ(event_names(scene), Names{});
}

TEST(ProfileCommands, OnlyTheCommandsThatChangeTheActiveProfileEndAPlayingSequence) {
  struct Case {
    const char* command;
    Json args;
    const char* after;
    Names events;
  };
  const Case cases[] = {
      {"switch_profile",
       {{"index", 1}},
       "A B @1",
       {"config-changed", "current-key", "seq-finished interrupted profile-switch"}},
      {"new_profile",
       {{"name", "A"}},
       "A B A @2",
       {"config-changed", "current-key", "seq-finished interrupted profile-new"}},
      {"delete_profile",
       {{"index", 7}},
       "A B @1",
       {"config-changed", "current-key", "seq-finished interrupted profile-delete"}},
      {"rename_profile", {{"index", 0}, {"name", "Z"}}, "Z B @1", {"config-changed"}},
      {"save_profile", {{"name", "A"}}, "A B @1", {"config-changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EngineScene scene;
    set_profiles({profile("A"), profile("B")}, 1);
    play(scene);
    (void)scene.events();
    EXPECT_EQ(reply(scene, c.command, c.args), "null");
    EXPECT_EQ(listed(), c.after);
    EXPECT_TRUE(saved());
    EXPECT_EQ(event_names(scene), c.events);
    EXPECT_EQ(scene.engine().seq_holding, c.events.size() == 1);
  }
}

TEST(ProfileCommands, ANewProfileIsAnEmptyGhubProfileAndNamesMayRepeat) {
  EngineScene scene;
  ASSERT_EQ(reply(scene, "new_profile", {{"name", " X "}}), "null");
  ASSERT_EQ(reply(scene, "new_profile", {{"name", " X "}}), "null");
  const base::AppConfig config = settings();
  ASSERT_EQ(config.profiles.size(), 3u);
  EXPECT_EQ(config.profiles[2], (base::Profile{" X ", {}, "lghub", {}}));
  EXPECT_EQ(config.profiles[1], config.profiles[2]);
  EXPECT_EQ(config.active_profile, 2u);

  EXPECT_EQ(reply(scene, "switch_profile", {{"index", 3}}), refusal("err.profile_missing"));
  EXPECT_EQ(settings().active_profile, 2u);
}

TEST(ProfileCommands, RenameTrimsTheNameAndRefusesEmptyLongAndTakenNames) {
  const std::string twenty = [] {
    std::string text;
    for (int i = 0; i < 20; ++i)
      text += "方";
    return text;
  }();
  struct Case {
    std::uint64_t index;
    std::string name;
    std::string reply;
    std::string after;
  };
  const Case cases[] = {
      {0, "  新名字\t", "null", "新名字 B @0"},
      {0, " " + twenty + " ", "null", twenty + " B @0"},
      {0, twenty + "方", refusal("err.profile_name_len"), "A B @0"},
      {1, "B", "null", "A B @0"}, // its own name
      {1, " A ", refusal("err.profile_name_dup", {{"k", "A"}}), "A B @0"},
      {2, "C", refusal("err.profile_missing"), "A B @0"},
      {0, " \u3000 ", refusal("toast.scheme.name.required"), "A B @0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineScene scene;
    set_profiles({profile("A"), profile("B")}, 0);
    (void)scene.events();
    EXPECT_EQ(reply(scene, "rename_profile", {{"index", c.index}, {"name", c.name}}), c.reply);
    EXPECT_EQ(listed(), c.after);
    EXPECT_EQ(saved(), c.reply == "null");
    EXPECT_EQ(event_names(scene), c.reply == "null" ? Names{"config-changed"} : Names{});
  }
  EXPECT_EQ(refusal("toast.scheme.name.required"), "error: 请输入方案名")
      << "the back end's own text, not the page's key";
}

TEST(ProfileCommands, SaveProfileCopiesTheActiveOneOrOverwritesAnotherOfThatName) {
  EngineScene scene;
  set_profiles({profile("A", "Q"), profile("BB", "E")}, 0);
  ASSERT_EQ(reply(scene, "save_profile", {{"name", "A"}}), "null");
  base::AppConfig config = settings();
  ASSERT_EQ(listed(), "A BB A @2") << "an active copy under its own name";
  EXPECT_EQ(config.profiles[2], config.profiles[0]);

  // Another profile of the name takes the keys and the backend; its sequences stay.
  app::change_settings([](base::AppConfig& c) { c.profiles[2].backend = "lghub"; });
  ASSERT_EQ(reply(scene, "save_profile", {{"name", "BB"}}), "null");
  config = settings();
  EXPECT_EQ(listed(), "A BB A @2");
  EXPECT_EQ(config.profiles[1].keys, profile("A", "Q").keys);
  EXPECT_EQ(config.profiles[1].backend, "lghub");
  EXPECT_EQ(config.profiles[1].sequences, profile("BB").sequences);

  // An empty list gets the default profile first, which is then the one saved.
  set_profiles({}, 4);
  ASSERT_EQ(reply(scene, "save_profile", {{"name", "N"}}), "null");
  EXPECT_EQ(listed(), "默认方案 N @1");
  EXPECT_EQ(settings().profiles[1], (base::Profile{"N", {}, "lghub", {}}));
}

TEST(ProfileCommands, AFailedSaveIsTheReplyAndKeepsTheChangeWithoutEventOrCancel) {
  EngineScene scene;
  set_profiles({profile("A"), profile("B")}, 0);
  std::filesystem::create_directories(app::config_file_path());
  play(scene);
  (void)scene.events();
  const std::string answer = reply(scene, "switch_profile", {{"index", 1}});
  EXPECT_TRUE(answer.starts_with("error: ")) << answer;
  EXPECT_NE(answer, "error: ");
  EXPECT_EQ(listed(), "A B @1");
  EXPECT_EQ(event_names(scene), Names{});
  EXPECT_TRUE(scene.engine().seq_holding);
  std::filesystem::remove(app::config_file_path());
}

} // namespace
} // namespace qnvx::input
