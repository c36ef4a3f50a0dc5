#include "settings_files_test.h"

#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "base/civil_time.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "capture/packet_corpus.h"
#include "fake_platform.h"
#include "history/history_store.h"
#include "log_tail.h"
#include "meter/buff_durations.h"
#include "meter/combat_state.h"

namespace qnvx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sequence;
using testing::SettingsFilesTest;

TEST_F(SettingsFilesTest, TheDataFolderIsBelowRoamingDataOrTheCurrentFolder) {
  EXPECT_EQ(dir, *fake.paths.roaming / "DPSQuenvar");
  fake.paths.roaming = std::nullopt;
  EXPECT_EQ(base::config_dir(), fs::path("DPSQuenvar"));
}

TEST_F(SettingsFilesTest, WithoutAFileTheFreshRecordIsUsedAndNothingIsCreated) {
  EXPECT_EQ(load_config(), base::default_app_config());
  EXPECT_FALSE(fs::exists(dir));
  ASSERT_TRUE(save_config(base::default_app_config(), next_save_ticket()));
  EXPECT_EQ(read_file(file), base::serialize_app_config_pretty(base::default_app_config()));
}

TEST_F(SettingsFilesTest, AnUnusableFileIsReportedAndCopiedAsideBeforeTheFirstSave) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"malformed", "{\"profiles\": ["},
      {"byte-order mark",
       "\xEF\xBB\xBF" + base::serialize_app_config_pretty(base::default_app_config())},
      {"repeated key", R"({"profiles":[],"active_profile":0,"active_profile":1})"},
      {"number beyond the reals",
       R"({"profiles":[],"active_profile":0,"ball_size":10e9223372036854775807})"},
  };
  // The settings files of the case before go, not the folder: the debug log keeps its file
  // there open, and Windows removes no open file.
  const auto remove_settings_files = [&] {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with("config.json")) fs::remove(entry.path());
  };
  const auto unusable_lines = [&] {
    return testing::count_occurrences(all_logs(), "cannot be used");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::exists(dir)) remove_settings_files();
    write(file, c.text);
    const std::size_t said = unusable_lines();
    EXPECT_EQ(load_config(), base::default_app_config());
    EXPECT_GT(unusable_lines(), said);
    EXPECT_EQ(read_file(file), c.text) << "loading never changes the file";

    base::AppConfig changed = base::default_app_config();
    changed.chat_max_len = 42;
    ASSERT_TRUE(save_config(changed, next_save_ticket()));
    ASSERT_TRUE(save_config(changed, next_save_ticket()));
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with("config.json.bad-"))
        copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u) << "one copy, before the first save only";
    EXPECT_EQ(read_file(copies[0]), c.text);
    EXPECT_EQ(load_config().chat_max_len, 42u);
  }
}

TEST_F(SettingsFilesTest, AFileAboveFourMiBIsUnusableAndCopiedAside) {
  base::AppConfig changed = base::default_app_config();
  changed.chat_max_len = 42;
  std::string text = base::serialize_app_config_pretty(changed);
  text.resize(4u << 20, ' ');
  write(file, text);
  EXPECT_EQ(load_config().chat_max_len, 42u) << "4 MiB are still read";
  text += ' ';
  write(file, text);
  EXPECT_EQ(load_config(), base::default_app_config());
  EXPECT_NE(all_logs().find("cannot be used (too large: 4194305 bytes"), std::string::npos);
  ASSERT_TRUE(save_config(base::default_app_config(), next_save_ticket()));
  EXPECT_EQ(read_file(dir / ("config.json.bad-" + base::utc_stamp_compact())), text);
}

// Each start loads the file once; two starts in one minute each keep their own copy.
TEST_F(SettingsFilesTest, AnUnusableFileOfAnotherStartInTheSameMinuteGetsACopyOfItsOwn) {
  fake.clock.set_wall_ms(1'700'000'000'000);
  const std::string copy = (dir / "config.json.bad-20231114-2213").string();
  for (const char* text : {"{first", "{second", "{third"}) {
    write(file, text);
    EXPECT_EQ(load_config(), base::default_app_config());
    ASSERT_TRUE(save_config(base::default_app_config(), next_save_ticket()));
  }
  EXPECT_EQ(read_file(copy), "{first");
  EXPECT_EQ(read_file(copy + "-2"), "{second");
  EXPECT_EQ(read_file(copy + "-3"), "{third");
}

TEST_F(SettingsFilesTest, LoadingCapsSequencesAndSteps) {
  base::AppConfig config = base::default_app_config();
  config.profiles[0].sequences.clear();
  for (int i = 0; i < 25; ++i)
    config.profiles[0].sequences.push_back(sequence("F" + std::to_string(i), i == 3 ? 130 : 1));
  config.profiles.push_back(config.profiles[0]);
  write_config(config);
  base::AppConfig loaded = load_config();
  for (const auto& profile : loaded.profiles) {
    ASSERT_EQ(profile.sequences.size(), 20u);
    EXPECT_EQ(profile.sequences[3].steps.size(), 100u);
    EXPECT_EQ(profile.sequences[19].triggerKey, "F19");
  }
}

TEST_F(SettingsFilesTest, TheLegacySequenceIsMergedIntoTheFirstProfile) {
  struct Case {
    const char* name;
    std::size_t sequences; // in the first profile
    bool empty_profiles;
    std::string legacy_trigger;
    std::size_t expected_count;
    std::ptrdiff_t legacy_at; // where it lands; -1 dropped
  };
  const Case cases[] = {
      {"replaces its trigger's namesake", 5, false, "F2", 5, 2},
      {"appended as the sixth", 5, false, "X", 6, 5},
      {"dropped when 20 are held", 20, false, "X", 20, -1},
      {"empty profiles get the default profile", 0, true, "X", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::AppConfig config = base::default_app_config();
    config.profiles[0].sequences.clear();
    for (std::size_t i = 0; i < c.sequences; ++i)
      config.profiles[0].sequences.push_back(sequence("F" + std::to_string(i)));
    auto legacy = sequence(c.legacy_trigger, 7);
    legacy.name = "legacy";
    // A file as older versions wrote it: the sequence under skill_sequence only.
    nlohmann::ordered_json doc =
        nlohmann::ordered_json::parse(base::serialize_app_config_pretty(config));
    doc["skill_sequence"] = nlohmann::ordered_json::parse(
        base::json_form::write_text(legacy, base::json_form::Layout::compact));
    if (c.empty_profiles) doc["profiles"] = nlohmann::ordered_json::array();
    write(file, doc.dump());
    base::AppConfig loaded = load_config();
    EXPECT_FALSE(loaded.skill_sequence);
    const auto& seqs = loaded.profiles.at(0).sequences;
    ASSERT_EQ(seqs.size(), c.expected_count);
    if (c.legacy_at >= 0)
      EXPECT_EQ(seqs[c.legacy_at], legacy);
    else
      for (const auto& s : seqs)
        EXPECT_NE(s.name, "legacy");
  }
}

TEST_F(SettingsFilesTest, SavingMirrorsTheFirstSequenceUnderTheLegacyKey) {
  base::AppConfig config = base::default_app_config();
  config.profiles[0].sequences.clear();
  ASSERT_TRUE(save_config(config, next_save_ticket()));
  EXPECT_TRUE(nlohmann::json::parse(read_file(file))["skill_sequence"].is_null());
  config.profiles[0].sequences = {sequence("F1"), sequence("F2")};
  fs::remove_all(dir); // a data folder deleted meanwhile is made again
  ASSERT_TRUE(save_config(config, next_save_ticket()));
  EXPECT_EQ(nlohmann::json::parse(read_file(file))["skill_sequence"]["triggerKey"], "F1");
  EXPECT_EQ(load_config().profiles[0].sequences.size(), 2u) << "the mirror never grows the list";
}

TEST_F(SettingsFilesTest, SaveErrorsCarryTheirMessageTexts) {
  fs::create_directories(fake.paths.roaming->parent_path());
  std::ofstream(*fake.paths.roaming) << "a file where the folder should be";
  auto blocked = save_config(base::default_app_config(), next_save_ticket());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("创建配置目录失败: ")) << blocked.error();
  EXPECT_NE(blocked.error().find(" (os error "), std::string::npos);

  fs::remove(*fake.paths.roaming);
  fs::create_directories(file); // config.json is a folder: the write fails
  auto unwritable = save_config(base::default_app_config(), next_save_ticket());
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("写入配置失败: ")) << unwritable.error();
}

TEST_F(SettingsFilesTest, AnOlderCopyNeverLandsAfterANewerOne) {
  base::AppConfig older = base::default_app_config(), newer = base::default_app_config();
  older.chat_max_len = 1;
  newer.chat_max_len = 2;
  const auto first = next_save_ticket(), second = next_save_ticket();
  ASSERT_TRUE(save_config(newer, second));
  ASSERT_TRUE(save_config(older, first));
  EXPECT_EQ(load_config().chat_max_len, 2u);
}

TEST_F(SettingsFilesTest, OverlayPositionsAreRoundedKeptPerLabelAndNeverNonFinite) {
  EXPECT_FALSE(load_overlay_pos("meter"));
  ASSERT_TRUE(save_overlay_pos("meter", 100.5, -20.5));
  EXPECT_EQ(read_file(dir / "overlay-pos.json"), R"({"pos":{"meter":[101.0,-21.0]}})");
  ASSERT_TRUE(save_overlay_pos("highlight", 3, 4));
  EXPECT_EQ(load_overlay_pos("meter"), (std::pair{101.0, -21.0}));
  EXPECT_EQ(load_overlay_pos("highlight"), (std::pair{3.0, 4.0}));
  EXPECT_FALSE(load_overlay_pos("meter-buff"));
  EXPECT_EQ(save_overlay_pos("meter", std::nan(""), -20.5).error(),
            "non-finite position: (NaN,-20.5)");
  EXPECT_EQ(save_overlay_pos("meter", 12.5, INFINITY).error(), "non-finite position: (12.5,inf)");
}

TEST_F(SettingsFilesTest, ConcurrentOverlaySavesLoseNoLabel) {
  constexpr int kThreads = 8, kEach = 10;
  {
    std::vector<std::jthread> savers;
    for (int t = 0; t < kThreads; ++t)
      savers.emplace_back([t] {
        for (int i = 0; i < kEach; ++i)
          (void)save_overlay_pos(fmt::format("w{}-{}", t, i), t, i);
      });
  }
  auto positions = base::parse_overlay_pos(read_file(dir / "overlay-pos.json"));
  ASSERT_TRUE(positions);
  EXPECT_EQ(positions->pos.size(), std::size_t(kThreads * kEach));
}

TEST_F(SettingsFilesTest, TheWindowStateIsRoundedAndNeedsTheFolder) {
  save_window_state(1029.6, 1057.4);
  EXPECT_FALSE(fs::exists(dir)) << "the folder is not made here";
  fs::create_directories(dir);
  save_window_state(1029.6, 1057.4);
  EXPECT_EQ(read_file(dir / "window-state.json"), R"({"w":1030.0,"h":1057.0,"v":2})");
  save_window_state(std::nan(""), 500);
  EXPECT_EQ(read_file(dir / "window-state.json"), R"({"w":1030.0,"h":1057.0,"v":2})");
}

TEST_F(SettingsFilesTest, TheCompactStampIsUtcToTheMinute) {
  struct Case {
    std::uint64_t wall_ms;
    const char* stamp;
  };
  for (Case c : {Case{0, "19700101-0000"}, Case{1'700'000'000'000, "20231114-2213"},
                 Case{1'700'000'039'000, "20231114-2213"}, Case{951'782'400'000, "20000229-0000"},
                 Case{4'102'444'799'000, "20991231-2359"}}) {
    fake.clock.set_wall_ms(c.wall_ms);
    EXPECT_EQ(base::utc_stamp_compact(), c.stamp) << c.wall_ms;
  }
}

} // namespace
} // namespace qnvx::app
