#include <thread>

#include <gtest/gtest.h>

#include "app/diagnostics.h"
#include "base/debug_log.h"
#include "fake_platform.h"
#include "platform/thread.h"
#include "web_host/page_call.h"

namespace qnvx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using web_host::Json;
using web_host::Reply;

class CrashLogTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  fs::path exe_dir = fake.paths.exe.parent_path();
  fs::path data_dir = *fake.paths.roaming / "DPSQuenvar";
  void SetUp() override {
    fs::create_directories(exe_dir);
    fs::create_directories(data_dir);
  }
};

TEST_F(CrashLogTest, StampsAreUtcPlusEight) {
  EXPECT_EQ(utc8_timestamp(1'700'000'000), "2023-11-15 06:13:20");
  EXPECT_EQ(utc8_timestamp(0), "1970-01-01 08:00:00");
}

TEST_F(CrashLogTest, APanicBlockLinesUpItsValues) {
  EXPECT_EQ(base::panic_block(12, "", "a.cpp:3:0", "boom", "0# main"),
            "===== PANIC @ unix 12 =====\nthread: <unnamed>\nwhere:  a.cpp:3:0\nwhat:   boom\n"
            "backtrace:\n0# main\n\n");
}

TEST_F(CrashLogTest, AFileAboveItsCapIsEmptiedBeforeTheAppend) {
  struct Case {
    const char* name;
    void (*append)(std::string_view);
    std::uintmax_t cap;
  };
  for (Case c : {Case{"crash.log", base::append_crash_log, base::kCrashLogCap},
                 Case{"memwatch.log", append_memwatch_log, kMemwatchLogCap}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = exe_dir / c.name;
    std::ofstream(file).close();
    fs::resize_file(file, c.cap); // sparse
    c.append("x\n");
    EXPECT_EQ(fs::file_size(file), c.cap + 2) << "a file at its cap grows";
    c.append("y\n");
    EXPECT_EQ(read_file(file), "y\n") << "a file above its cap is emptied first";
    EXPECT_EQ(read_file(data_dir / c.name).substr(0, 2), "x\n");
  }
}

TEST_F(CrashLogTest, AGuardedCommandThatThrowsGivesTheBlockTheLineAndTheFallback) {
  auto reply = base::guard_read_command(
      "meter_snapshot", []() -> web_host::Reply { throw std::runtime_error("index out of range"); },
      std::unexpected(std::string("meter_snapshot: internal error (guarded)")));
  EXPECT_EQ(reply.error(), "meter_snapshot: internal error (guarded)");
  const std::string log = read_file(data_dir / "crash.log");
  const auto block = log.find("===== PANIC @ unix ");
  const auto what = log.find("what:   index out of range\n");
  const auto line =
      log.find("[CMD] meter_snapshot panicked -> guarded (main-thread read command)\n");
  EXPECT_NE(block, std::string::npos);
  EXPECT_LT(block, what);
  EXPECT_LT(what, line);
  EXPECT_NE(line, std::string::npos);
  EXPECT_EQ(base::guard_read_command(
                "x", []() -> web_host::Reply { return web_host::Json(1); }, web_host::Json(0)),
            web_host::Reply(web_host::Json(1)));
}

TEST_F(CrashLogTest, MemoryLinesAndTheHeaderGoToTwoFilesOrThreeInDebugMode) {
  const std::string line = memwatch_line(30);
  EXPECT_TRUE(line.starts_with("[2023-11-15 06:13:20] uptime_s=30 working_mb=")) << line;
  EXPECT_NE(line.find(" peak_mb="), std::string::npos);
  EXPECT_NE(line.find(" private_mb="), std::string::npos);
  write_memwatch_header();
  const std::string header = read_file(exe_dir / "memwatch.log");
  EXPECT_TRUE(header.starts_with("# memwatch v2 — 内存看门狗（每 30s 一行；")) << header;
  EXPECT_NE(header.find("build=v3.0.53）\n[2023-11-15 06:13:20] uptime_s=0 "), std::string::npos);
  EXPECT_FALSE(fs::exists(*fake.paths.desktop_dir / u8"TQ日志" / "memwatch.log"));
}

TEST_F(CrashLogTest, TheMemoryWatchWritesEveryThirtySecondsUntilItIsStopped) {
  {
    platform::StoppableThread memwatch = start_memwatch();
    ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
    EXPECT_EQ(testing::count_occurrences(read_file(exe_dir / "memwatch.log"), "uptime_s=0 "), 1u);
    ASSERT_TRUE(fake.clock.run_to_next_wake());
    ASSERT_TRUE(fake.clock.wait_for_sleeps(2));
    EXPECT_EQ(fake.clock.sleeps(),
              (std::vector<std::chrono::nanoseconds>(2, std::chrono::seconds(30))));
  } // stopped while it sleeps, and joined
  const std::string log = read_file(exe_dir / "memwatch.log");
  EXPECT_EQ(testing::count_occurrences(log, "# memwatch v2"), 1u) << log;
  EXPECT_EQ(testing::count_occurrences(log, "] uptime_s=30 "), 1u) << log;
  EXPECT_EQ(testing::count_occurrences(log, "\n"), 3u) << log;
  write_memwatch_header();
  EXPECT_NE(read_file(exe_dir / "memwatch.log").find("] uptime_s=0 ", log.size()),
            std::string::npos)
      << "a header written after the watch ended counts no uptime";
}

TEST(PanicHook, TheFirstAppendMakesTheDesktopFolderWhateverTheDebugMode) {
  testing::FakePlatform fake;
  const bool debug_mode = base::DEBUG_MODE.exchange(false);
  base::append_crash_log("[DISPATCH] packet processing panicked -> packet skipped\n");
  base::DEBUG_MODE = debug_mode;
  EXPECT_EQ(read_file(*fake.paths.desktop_dir / u8"TQ日志" / "crash.log"),
            "[DISPATCH] packet processing panicked -> packet skipped\n");
}

TEST_F(CrashLogTest, TheSelfTestPanicsOnceFourSecondsAfterStartAndTheProgramGoesOn) {
  for (const char* value : {"true", "01"}) {
    fake.env.set("QNVX_TEST_PANIC", value);
    EXPECT_FALSE(start_crash_self_test().joinable()) << value;
  }
  fake.env.set("QNVX_TEST_PANIC", "1");
  const fs::path crash_log = exe_dir / "crash.log";
  {
    const base::PanicHook hook;
    platform::StoppableThread self_test = start_crash_self_test();
    ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
    fake.clock.advance(std::chrono::milliseconds(3999));
    EXPECT_FALSE(fs::exists(crash_log));
    fake.clock.advance(std::chrono::milliseconds(1));
    self_test.join();
  }
  EXPECT_EQ(fake.clock.sleeps(), std::vector<std::chrono::nanoseconds>{std::chrono::seconds(4)});
  const std::string log = read_file(crash_log);
  EXPECT_EQ(testing::count_occurrences(log, "===== PANIC"), 1u) << log;
  EXPECT_NE(log.find("thread: <unnamed>\n"), std::string::npos) << log;
  EXPECT_NE(
      log.find("what:   QNVX_TEST_PANIC: deliberate diagnostic panic (crash.log self-test)\n"),
      std::string::npos)
      << log;
}

TEST_F(CrashLogTest, AHookThatWentLeavesThePreviousHandlingAlone) {
  { const base::PanicHook hook; }
  platform::spawn_thread("capture-dispatch", [](platform::Stop) {
    throw std::runtime_error("bad packet");
  }).join();
  EXPECT_FALSE(fs::exists(exe_dir / "crash.log"));
  EXPECT_FALSE(fs::exists(data_dir / "crash.log"));
}

} // namespace
} // namespace qnvx::app
