#include <thread>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "fake_platform.h"

namespace qnvx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

class DebugLogTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  fs::path exe_log = fake.paths.exe.parent_path() / "debug.log";
  fs::path data_log = *fake.paths.roaming / "DPSQuenvar" / "debug.log";
  fs::path desktop_log = *fake.paths.desktop_dir / u8"TQ日志" / "debug.log";
  fs::path fallback = fake.paths.temp / "qnvx-log-fallback.log";

  void SetUp() override {
    fs::create_directories(exe_log.parent_path());
    fs::create_directories(data_log.parent_path());
    base::DEBUG_MODE = false;
  }
  void TearDown() override { base::DEBUG_MODE = false; }
};

TEST_F(DebugLogTest, StampsLinesWithTheTimeSinceTheFirstLine) {
  base::DebugLog log;
  fake.clock.advance(std::chrono::seconds(30)); // before the first line: not counted
  log.write("[BOOT] a");
  fake.clock.advance(std::chrono::microseconds(5900));
  log.write("[BOOT] b");
  fake.clock.advance(std::chrono::milliseconds(123'456'789 - 5));
  log.write("[BOOT] c");
  EXPECT_EQ(read_file(exe_log),
            "[       0ms] [BOOT] a\n[       5ms] [BOOT] b\n[123456789ms] [BOOT] c\n");
  EXPECT_EQ(read_file(data_log), read_file(exe_log));
}

TEST_F(DebugLogTest, TheDesktopCopyIsWrittenOnlyInDebugMode) {
  base::DebugLog log;
  log.write("off");
  EXPECT_FALSE(fs::exists(desktop_log.parent_path())) << "no folder made while debug mode is off";
  base::DEBUG_MODE = true;
  log.write("on");
  base::DEBUG_MODE = false;
  log.write("off again");
  EXPECT_EQ(read_file(desktop_log), "[       0ms] on\n");
  EXPECT_EQ(read_file(exe_log), "[       0ms] off\n[       0ms] on\n[       0ms] off again\n");
}

// The writer outlives a fake platform; the next one's Desktop is where its lines go, not a
// folder worked out for a Desktop that is gone (whose lines would fall back).
TEST_F(DebugLogTest, TheDesktopCopyFollowsTheDesktopOfTheInstalledPlatform) {
  base::DebugLog log;
  base::DEBUG_MODE = true;
  log.write("first");
  EXPECT_EQ(read_file(desktop_log), "[       0ms] first\n");
  {
    testing::FakePlatform next;
    fs::create_directories(next.paths.exe.parent_path());
    fs::create_directories(*next.paths.roaming / "DPSQuenvar");
    log.write("second");
    EXPECT_EQ(read_file(*next.paths.desktop_dir / u8"TQ日志" / "debug.log"),
              "[       0ms] second\n");
    EXPECT_FALSE(fs::exists(next.paths.temp / "qnvx-log-fallback.log"));
    log.close_files(); // Windows removes no folder that holds an open file
  }
  log.write("third");
  EXPECT_EQ(read_file(desktop_log), "[       0ms] first\n[       0ms] third\n");
}

TEST_F(DebugLogTest, RotatesOnlyFilesAbove128MiBAtACheckCall) {
  struct Case {
    std::uintmax_t size;
    bool rotated;
  };
  for (Case c : {Case{134'217'728, false}, Case{134'217'729, true}}) {
    SCOPED_TRACE(c.size);
    fs::remove(exe_log);
    std::ofstream(base::rotated_log_name(exe_log)) << "older rotation";
    std::ofstream(exe_log).close();
    fs::resize_file(exe_log, c.size); // sparse: costs no disk
    base::DebugLog log;
    log.write("first");
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(base::rotated_log_name(exe_log)), c.size);
      EXPECT_EQ(read_file(exe_log), "[       0ms] first\n");
    } else {
      EXPECT_EQ(fs::file_size(exe_log), c.size + 19);
      EXPECT_EQ(read_file(base::rotated_log_name(exe_log)), "older rotation");
    }
  }
  EXPECT_EQ(base::rotated_log_name("/x/debug.log"), "/x/debug.log.1");
}

// The longest lines the program writes itself are dumps of 4,096 bytes as hex; a text of
// another length is cut at a character, below 16 KiB.
TEST_F(DebugLogTest, ATextIsWrittenWholeUpToTheCapAndCutAtACharacterPastIt) {
  const std::string dump = "[METER-DUMP] hex=" + std::string(4096 * 3, 'A');
  base::DebugLog().write(dump);
  EXPECT_EQ(read_file(exe_log), "[       0ms] " + dump + "\n");
  fs::remove(exe_log);
  std::string flood;
  while (flood.size() < (1u << 20))
    flood += "é"; // two bytes each: an odd cut would leave half of one
  base::DebugLog().write(flood);
  const std::string line = read_file(exe_log);
  ASSERT_TRUE(line.ends_with("\n"));
  EXPECT_LE(line.size(), 16u * 1024 + 32) << "one line, cut";
  const std::string kept = line.substr(13, line.find_first_not_of("é", 13) - 13);
  EXPECT_GT(kept.size(), 15u * 1024);
  EXPECT_EQ(kept.size() % 2, 0u) << "no character is cut in half";
}

// A check every 256th line alone lets a log of long lines grow far past its limit first.
TEST_F(DebugLogTest, TheLogIsRotatedSoonAfterItPassesItsLimit) {
  std::ofstream(exe_log).close();
  fs::resize_file(exe_log, base::kLogRotateAbove); // sparse: costs no disk
  base::DebugLog log;
  log.write("first"); // a check call: at the limit, not above it
  ASSERT_FALSE(fs::exists(base::rotated_log_name(exe_log)));
  const std::string text(15 * 1024, 'x');
  for (int i = 0; i < 200; ++i)
    log.write(text);
  ASSERT_TRUE(fs::exists(base::rotated_log_name(exe_log))) << "rotated before line 256";
  EXPECT_LE(fs::file_size(base::rotated_log_name(exe_log)),
            base::kLogRotateAbove + (1u << 20) + 16 * 1024);
}

TEST_F(DebugLogTest, AMissingTargetGoesToThePrivateFallbackUntilTheNextCheck) {
  fs::remove_all(data_log.parent_path());
  base::DebugLog log;
  log.write("one");
  EXPECT_EQ(read_file(fallback), "[       0ms] one\n");
  EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(data_log.parent_path());
  for (int i = 0; i < 255; ++i)
    log.write("more");
  EXPECT_FALSE(fs::exists(data_log)) << "the fallback stands in until the next check call";
  log.write("after check");
  EXPECT_EQ(read_file(data_log), "[       0ms] after check\n");
}

TEST_F(DebugLogTest, AFallbackThatIsALinkIsNotFollowed) {
  fs::remove_all(data_log.parent_path());
  fs::create_directories(fake.paths.temp);
  std::ofstream(fake.dir / "victim") << "keep";
  fs::create_symlink(fake.dir / "victim", fallback);
  base::DebugLog log;
  log.write("planted");
  EXPECT_EQ(read_file(fake.dir / "victim"), "keep");
  EXPECT_EQ(read_file(exe_log), "[       0ms] planted\n");
}

TEST_F(DebugLogTest, ConcurrentWritersLeaveWholeLines) {
  base::DebugLog log;
  constexpr int kThreads = 8, kLines = 300;
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i)
          log.write(fmt::format("[T] thread={} line={}", t, i));
      });
  }
  for (const fs::path& file : {exe_log, data_log}) {
    std::istringstream in(read_file(file));
    int count = 0;
    for (std::string line; std::getline(in, line); ++count)
      ASSERT_TRUE(line.starts_with("[       0ms] [T] thread=")) << line;
    EXPECT_EQ(count, kThreads * kLines);
  }
}

} // namespace
} // namespace qnvx::app
