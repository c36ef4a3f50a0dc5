#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_tree.h"
#include "input/profile_file.h"
#include "key_tool_scene.h"
#include "platform/files.h"

namespace qnvx::input {
namespace {

using testing::KeyToolScene;
using Json = nlohmann::ordered_json;
using Names = std::vector<std::string>;
using platform::AskedDialog;

// The profile of the golden file: every kind of member, a null and an empty list included.
base::Profile shared_profile() {
  base::SkillSequenceConfig opener;
  opener.enabled = true;
  opener.triggerKey = "F1";
  opener.steps = {{"1", 120, base::SeqStepAction::tap}, {"RButton", 40, base::SeqStepAction::down}};
  opener.humanize = false;
  opener.loopCount = 3;
  opener.name = "开怪";
  opener.triggerMode = "toggle";
  return {"练级 A",
          {{.key = "Q",
            .interval_ms = 50,
            .humanize = true,
            .jitter_ms = 10,
            .mode = "both",
            .tap_count = 3}},
          "vendor",
          {opener, base::SkillSequenceConfig{}}};
}

std::string fixture(const std::string& name) {
  return testing::read_file(std::filesystem::path(QNVX_FIXTURES_DIR) / name);
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A profile file's text around the profile's JSON, with the version's member as given
// (nothing for none).
std::string file_text(const Json& profile, std::string_view version = R"("v": 1)") {
  std::string text = R"({"app": "aionTessavo", "profile": )" + profile.dump();
  if (!version.empty()) text += ", " + std::string(version);
  return text + "}";
}

Json profile_json(std::string name = "A") {
  return {
      {"name", std::move(name)},
      {"keys",
       Json::array({{{"key", "Q"}, {"interval_ms", 50}, {"humanize", true}, {"jitter_ms", 10}}})},
      {"backend", "vendor"},
      {"sequences", Json::array()}};
}

struct ProfileFileScene : KeyToolScene {
  ProfileFileScene() {
    change_settings([](base::AppConfig& c) { c.profiles = {shared_profile()}; });
  }
  std::filesystem::path path(std::string_view name) { return fake.dir.path() / name; }
  // import_profile with the open dialog choosing this file.
  std::string import_file(const std::filesystem::path& file) {
    fake.file_dialogs.answer(file);
    return reply("import_profile");
  }
  std::string import_text(std::string_view text) {
    write_file(path("in.tqmacro"), text);
    return import_file(path("in.tqmacro"));
  }
  std::vector<std::string> profile_names() {
    std::vector<std::string> names;
    for (const base::Profile& p : settings().profiles)
      names.push_back(p.name);
    return names;
  }
};

std::string done(std::string_view key, std::string_view name) {
  return Json(app::i18n_format(key, {{"name", name}})).dump();
}

TEST(ProfileFile, ExportWritesTheGoldenFileUnderTheDefaultName) {
  ProfileFileScene scene;
  scene.change_settings([](base::AppConfig& c) {
    c.profiles = {base::default_profile(), shared_profile()};
  });
  // An index past the end is the last profile.
  scene.fake.file_dialogs.answer(scene.path("out.tqmacro"));
  EXPECT_EQ(scene.reply("export_profile", {{"index", 7}}), done("macro.export.done", "练级 A"));
  EXPECT_EQ(testing::read_file(scene.path("out.tqmacro")), fixture("exported_profile.tqmacro"));
  EXPECT_EQ(profile_file_text(shared_profile()), fixture("exported_profile.tqmacro"));

  const std::vector<AskedDialog> asked = scene.fake.file_dialogs.asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, AskedDialog::Kind::save_file);
  // The manual clock reads 2023-11-14 22:13:20 UTC.
  EXPECT_EQ(asked[0].spec,
            (platform::FileDialogSpec{"导出方案",
                                      {{"aionTessavo 宏方案 / .tqmacro", {"*.tqmacro"}}},
                                      std::nullopt,
                                      "aionTessavo-macro-20231114-2213.tqmacro"}));
  EXPECT_FALSE(std::filesystem::exists(scene.path("out.tqmacro.tmp")));
  EXPECT_EQ(scene.event_names(), Names{});
}

TEST(ProfileFile, AnExportThatIsCancelledOrFailsLeavesAnOlderFileWhole) {
  ProfileFileScene scene;
  EXPECT_EQ(scene.reply("export_profile", {{"index", 0}}), "error: cancelled");
  scene.fake.file_dialogs.answer(std::unexpected(std::string("no display for a dialog")));
  EXPECT_EQ(scene.reply("export_profile", {{"index", 0}}), "error: no display for a dialog");

  // A folder where the temporary file would go makes the write fail.
  const std::filesystem::path older = scene.path("older.tqmacro");
  write_file(older, "an older profile");
  std::filesystem::create_directory(scene.path("older.tqmacro.tmp"));
  scene.fake.file_dialogs.answer(older);
  const std::string answer = scene.reply("export_profile", {{"index", 0}});
  EXPECT_TRUE(answer.starts_with("error: ") && answer.find("(os error") != std::string::npos)
      << answer;
  EXPECT_EQ(testing::read_file(older), "an older profile");
}

TEST(ProfileFile, ImportChecksTheFileAndRefusesWithoutChangingAnything) {
  const std::string badfile = app::i18n_text("macro.import.badfile");
  const auto parse_error = [&](std::string_view text) {
    return "error: " + badfile + "（JSON 解析失败: " + base::json_form::parse_text(text).error() +
           "）";
  };
  const auto with = [](std::string_view member, Json value) {
    Json profile = profile_json();
    profile[std::string(member)] = std::move(value);
    return file_text(profile);
  };
  Json sequences = Json::array();
  for (int i = 0; i < 21; ++i)
    sequences.push_back({{"enabled", false}, {"triggerKey", ""}, {"steps", Json::array()}});
  Json long_steps = Json::array();
  for (int i = 0; i < 101; ++i)
    long_steps.push_back({{"key", "1"}, {"delayMs", 10}});
  const auto one_sequence = [](std::string trigger, Json steps) {
    return Json::array({{{"enabled", true}, {"triggerKey", trigger}, {"steps", steps}}});
  };
  struct Case {
    const char* what;
    std::string text;
    std::string reply;
  };
  const Case cases[] = {
      {"a newer version", file_text(profile_json(), R"("v": 2)"),
       "error: " + app::i18n_text("macro.import.badver")},
      {"no app", R"({"profile": )" + profile_json().dump() + "}", "error: " + badfile},
      {"another app", R"({"app": "aionTessavo2", "profile": {}})", "error: " + badfile},
      {"an array", "[]", "error: " + badfile},
      {"no profile", R"({"app": "aionTessavo", "v": 1})",
       "error: " + badfile + "（方案字段不完整: invalid type: null, expected struct Profile）"},
      {"a byte-order mark", "\xEF\xBB\xBF" + file_text(profile_json()),
       parse_error("\xEF\xBB\xBF" + file_text(profile_json()))},
      {"an empty file", "", parse_error("")},
      {"a backend in capitals", with("backend", "LGHUB"),
       "error: " + app::i18n_text("err.std_only")},
      {"21 sequences", with("sequences", sequences), "error: " + badfile},
      {"101 steps", with("sequences", one_sequence("F1", long_steps)), "error: " + badfile},
      {"an unknown key",
       with("keys",
            Json::array(
                {{{"key", "Nope"}, {"interval_ms", 50}, {"humanize", true}, {"jitter_ms", 10}}})),
       "error: " + app::i18n_text("err.invalid_key")},
      {"a mouse button in lower case",
       with(
           "keys",
           Json::array(
               {{{"key", "rbutton"}, {"interval_ms", 50}, {"humanize", true}, {"jitter_ms", 10}}})),
       "error: " + app::i18n_text("err.invalid_key")},
      {"an unknown trigger", with("sequences", one_sequence("Nope", Json::array())),
       "error: " + app::i18n_text("err.invalid_key")},
      {"an unknown step key",
       with("sequences", one_sequence("", Json::array({{{"key", "Nope"}, {"delayMs", 1}}}))),
       "error: " + app::i18n_text("err.invalid_key")},
      {"more than 1 MiB", file_text(profile_json(std::string(kMaxProfileFileBytes, 'a'))),
       "error: " + badfile},
  };
  ProfileFileScene scene;
  const base::AppConfig before = scene.settings();
  for (const Case& c : cases)
    EXPECT_EQ(scene.import_text(c.text), c.reply) << c.what;
  EXPECT_EQ(scene.settings(), before);
  EXPECT_EQ(scene.stored(), nullptr);
  EXPECT_EQ(scene.event_names(), Names{});

  // What cannot be read, and a closed or failed dialog.
  std::string latin1 = file_text(profile_json("caf?"));
  latin1[latin1.find('?')] = '\xE9';
  write_file(scene.path("latin1.tqmacro"), latin1);
  EXPECT_EQ(scene.import_file(scene.path("latin1.tqmacro")),
            "error: 读取方案文件失败（" + scene.path("latin1.tqmacro").string() +
                "）: stream did not contain valid UTF-8");
  // The system's own words for a missing file (they differ between the systems).
  const auto missing = platform::read_file(scene.path("gone.tqmacro"), 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().missing);
  EXPECT_EQ(scene.import_file(scene.path("gone.tqmacro")), "error: 读取方案文件失败（" +
                                                               scene.path("gone.tqmacro").string() +
                                                               "）: " + missing.error().text);
  EXPECT_EQ(scene.reply("import_profile"), "error: cancelled");
  scene.fake.file_dialogs.answer(std::unexpected(std::string("no display for a dialog")));
  EXPECT_EQ(scene.reply("import_profile"), "error: no display for a dialog");
  EXPECT_EQ(scene.settings(), before);
}

TEST(ProfileFile, AVersionIsRefusedOnlyAsAWholeNumberAboveOne) {
  ProfileFileScene scene;
  const char* versions[] = {
      R"("v": 2.0)", R"("v": 1.5)", R"("v": -1)", R"("v": 0)", R"("v": "9")", R"("v": 2e0)", ""};
  for (const char* version : versions)
    EXPECT_NE(scene.import_text(file_text(profile_json(), version)).substr(0, 7), "error: ")
        << version;
  EXPECT_EQ(scene.profile_names().size(), 1 + std::size(versions));
}

TEST(ProfileFile, AnImportTakesAFreeNameAtTheEndAndBecomesActive) {
  ProfileFileScene scene;
  scene.change_settings([](base::AppConfig& c) {
    c.profiles = {shared_profile()};
    c.profiles[0].name = "A";
  });
  scene.fake.file_dialogs.answer(scene.path("a.tqmacro"));
  ASSERT_EQ(scene.reply("export_profile", {{"index", 0}}), done("macro.export.done", "A"));

  EXPECT_EQ(scene.import_file(scene.path("a.tqmacro")), done("macro.import.done", "A (2)"));
  EXPECT_EQ(scene.import_file(scene.path("a.tqmacro")), done("macro.import.done", "A (3)"));
  EXPECT_EQ(scene.profile_names(), (Names{"A", "A (2)", "A (3)"}));
  EXPECT_EQ(scene.settings().active_profile, 2u);
  base::Profile imported = scene.settings().profiles[2];
  imported.name = "A";
  EXPECT_EQ(imported, scene.settings().profiles[0]) << "the profile comes back as it went";
  EXPECT_EQ(scene.stored()["active_profile"], 2);
  EXPECT_EQ(scene.event_names(), (Names{"config-changed", "config-changed"}));

  const std::vector<AskedDialog> asked = scene.fake.file_dialogs.asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].kind, AskedDialog::Kind::open_file);
  EXPECT_EQ(asked[1].spec,
            (platform::FileDialogSpec{"导入方案",
                                      {{"aionTessavo 宏方案 / .tqmacro", {"*.tqmacro", "*.json"}}},
                                      std::nullopt,
                                      ""}));

  // A name of white space only is the fallback name, numbered the same way.
  EXPECT_EQ(scene.import_text(file_text(profile_json(" \t "))),
            done("macro.import.done", "导入方案"));
  EXPECT_EQ(scene.import_text(file_text(profile_json(""))),
            done("macro.import.done", "导入方案 (2)"));
}

TEST(ProfileFile, AnImportIsStoredAsTheKeyCommandsStoreIt) {
  ProfileFileScene scene;
  const Json profile = Json::parse(R"({
    "name": "raw", "backend": "lghub",
    "keys": [{"key": " q ", "interval_ms": 5, "humanize": false, "jitter_ms": 500,
              "mode": "tap", "tap_count": 0},
             {"key": "XButton1", "interval_ms": 9000, "humanize": true, "jitter_ms": 0,
              "mode": "both", "tap_count": 99}],
    "sequences": [{"enabled": true, "triggerKey": "f2", "loopCount": 5000,
                   "steps": [{"key": "esc", "delayMs": 0}, {"key": "MButton", "delayMs": 90000}]}]
  })");
  ASSERT_EQ(scene.import_text(file_text(profile)), done("macro.import.done", "raw"));
  const base::Profile stored = scene.profile();
  ASSERT_EQ(stored.keys.size(), 2u);
  EXPECT_EQ(stored.keys[0], (base::KeyConfig{"Q", 20, false, 100, "tap", 1}));
  EXPECT_EQ(stored.keys[1], (base::KeyConfig{"XButton1", 500, true, 0, "both", 30}));
  ASSERT_EQ(stored.sequences.size(), 1u);
  EXPECT_EQ(stored.sequences[0].triggerKey, "F2");
  EXPECT_EQ(stored.sequences[0].loopCount, 999u);
  EXPECT_EQ(stored.sequences[0].steps,
            (std::vector<base::SkillSequenceStep>{{"Escape", 1}, {"MButton", 60000}}));
}

TEST(ProfileFile, AFailedSaveIsTheReplyWithTheProfileKeptInMemory) {
  ProfileFileScene scene;
  scene.block_saves();
  const std::string answer = scene.import_text(file_text(profile_json("B")));
  EXPECT_TRUE(answer.starts_with("error: ") && answer.size() > 7) << answer;
  EXPECT_EQ(scene.profile_names(), (Names{"练级 A", "B"}));
  EXPECT_EQ(scene.settings().active_profile, 1u);
  EXPECT_EQ(scene.event_names(), Names{});
  scene.unblock_saves();
}

TEST(ProfileFile, WhenEveryNumberedNameIsTakenTheTimeIsAdded) {
  testing::FakePlatform fake;
  std::vector<base::Profile> profiles{{"B", {}, "vendor", {}}};
  for (int n = 2; n <= 999; ++n)
    profiles.push_back({"B (" + std::to_string(n) + ")", {}, "vendor", {}});
  EXPECT_EQ(unique_profile_name(profiles, " B "), "B (20231114-2213)");
  profiles.pop_back();
  EXPECT_EQ(unique_profile_name(profiles, "B"), "B (999)");
  EXPECT_EQ(unique_profile_name(profiles, "b"), "b") << "names compare case-sensitively";
}

} // namespace
} // namespace qnvx::input
