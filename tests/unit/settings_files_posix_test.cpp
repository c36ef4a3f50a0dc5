#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/settings_files.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "capture/packet_corpus.h"
#include "child_process.h"
#include "history/history_store.h"
#include "log_tail.h"
#include "meter/buff_durations.h"
#include "meter/combat_state.h"
#include "odd_files.h"
#include "settings_files_test.h"

namespace qnvx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sequence;
using testing::SettingsFilesTest;

// Nothing the program could read is there, so nothing may take its place.
TEST_F(SettingsFilesTest, AnOddEntryInPlaceOfTheFileGivesTheDefaultsAndStaysAsItIs) {
  fs::create_directories(fake.paths.exe.parent_path());
  auto log = testing::LogTail::beside_executable(fake);
  for (const testing::OddEntry& odd : testing::kOddEntries) {
    SCOPED_TRACE(odd.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    odd.make(file);
    const fs::file_type type = fs::symlink_status(file).type();
    EXPECT_EQ(load_config(), base::default_app_config());
    EXPECT_NE(log.read().find(file.string() + " cannot be used (" + std::string(odd.refusal)),
              std::string::npos);
    if (type == fs::file_type::regular) continue; // copied aside first: the next test
    EXPECT_FALSE(save_config(base::default_app_config(), next_save_ticket()))
        << "what cannot be copied aside is not replaced";
    EXPECT_EQ(fs::symlink_status(file).type(), type);
  }
}

// The user's positions are never lost to a rewrite: what cannot be read is kept first, and
// what cannot be kept is not replaced.
TEST_F(SettingsFilesTest, AnOverlayFileThatCannotBeUsedIsKeptAsideBeforeASaveRewritesIt) {
  const fs::path overlay = dir / "overlay-pos.json";
  fake.clock.set_wall_ms(1'700'000'000'000);
  const fs::path copy = dir / "overlay-pos.json.bad-20231114-2213";
  for (const char* text : {"{broken", R"({"pos":{"meter":"left"}})"}) {
    SCOPED_TRACE(text);
    fs::remove_all(dir);
    write(overlay, text);
    EXPECT_FALSE(load_overlay_pos("meter"));
    EXPECT_EQ(read_file(overlay), text) << "reading never changes the file";
    ASSERT_TRUE(save_overlay_pos("meter-pvp", 1, 2));
    EXPECT_EQ(read_file(overlay), R"({"pos":{"meter-pvp":[1.0,2.0]}})");
    EXPECT_EQ(read_file(copy), text);
    EXPECT_NE(all_logs().find(overlay.string() + " cannot be used"), std::string::npos);
    ASSERT_TRUE(save_overlay_pos("meter", 3, 4));
    EXPECT_FALSE(fs::exists(copy.string() + "-2")) << "a usable file is not copied";
  }
  for (const testing::OddEntry& odd : testing::kOddEntries) {
    SCOPED_TRACE(odd.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    odd.make(overlay);
    const fs::file_type type = fs::symlink_status(overlay).type();
    if (type == fs::file_type::regular) continue; // copied aside like any unusable file
    EXPECT_TRUE(save_overlay_pos("meter", 1, 2).error().starts_with("write: cannot keep a copy"));
    EXPECT_EQ(fs::symlink_status(overlay).type(), type);
  }
}

// A writer killed at any moment leaves either the old or the new file, never a torn one.
TEST_F(SettingsFilesTest, AWriterKilledMidSaveLeavesAWholeFile) {
  base::AppConfig big = base::default_app_config();
  for (int i = 0; i < 10; ++i) {
    big.profiles.push_back(big.profiles[0]);
    for (int s = 0; s < 20; ++s)
      big.profiles.back().sequences.push_back(sequence("K", 100));
  }
  ASSERT_TRUE(save_config(base::default_app_config(), next_save_ticket()));
  testing::kill_writers_mid_save(
      12,
      [&] {
        for (std::uint64_t n = 1;; ++n) {
          big.chat_max_len = n;
          (void)write_config_file(file, big);
        }
      },
      [&](int round) {
        EXPECT_TRUE(base::parse_app_config(read_file(file)).has_value())
            << "torn after round " << round;
      });
}

// Other players' names and traffic diagnostics are kept there: nobody else may read them.
TEST_F(SettingsFilesTest, TheDataFolderAndItsFilesAreTheUsersAlone) {
  const mode_t mask_before = ::umask(022); // the usual mask, which leaves what it makes readable
  const auto mode = [](const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
  };
  const fs::perms folder = fs::perms::owner_all;
  const fs::perms file_mode = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* made; // below the data folder
    std::function<void()> write;
  };
  const Case cases[] = {
      {"config.json",
       [] { ASSERT_TRUE(save_config(base::default_app_config(), next_save_ticket())); }},
      {"overlay-pos.json", [] { ASSERT_TRUE(save_overlay_pos("meter", 1, 2)); }},
      {"buff-durations.json",
       [] {
         meter::CombatState state;
         ASSERT_TRUE(meter::save_buff_durations(state));
       }},
      {"qnvx-corpus.jsonl",
       [] {
         capture::CorpusQueue queue(std::nullopt);
         (void)queue.try_send({1, {0x04, 0x38}});
         queue.close();
         capture::run_corpus_writer(queue, capture::corpus_file_path());
       }},
      {"history", [this] {
         history::HistoryStore store;
         history::set_history_dir(store, dir / "history");
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    fs::remove_all(*fake.paths.roaming); // the roaming folder is made too when it is missing
    c.write();
    EXPECT_EQ(mode(*fake.paths.roaming), folder);
    EXPECT_EQ(mode(dir), folder);
    EXPECT_EQ(mode(dir / c.made), fs::is_directory(dir / c.made) ? folder : file_mode);
  }
  save_window_state(1030, 1057);
  EXPECT_EQ(mode(dir / "window-state.json"), file_mode);
  base::DebugLog log;
  log.write("[T] names");
  EXPECT_EQ(mode(dir / "debug.log"), file_mode);
  ::umask(mask_before);
}

} // namespace
} // namespace qnvx::app
