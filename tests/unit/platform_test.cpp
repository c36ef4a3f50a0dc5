#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fake/fake_env.h"
#include "platform/fake/manual_clock.h"
#include "platform/files.h"
#include "platform/linux/linux_paths.h"
#include "platform/linux/wall_time.h"
#include "platform/linux/x11_key_state.h"
#include "platform/linux/xdg_link_opener.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace qnvx::platform {
namespace {

namespace fs = std::filesystem;

TEST(LinuxPaths, FollowTheXdgRules) {
  testing::TempDir dir;
  fs::create_directories(dir / "cfg");
  std::ofstream(dir / "cfg" / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n";
  struct Case {
    const char* name;
    FakeEnv env;
    std::optional<fs::path> roaming;
    std::optional<fs::path> desktop;
  };
  const fs::path cfg = dir / "cfg";
  Case cases[] = {
      {"config home set",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", cfg.string()}},
       cfg,
       "/home/u/桌面"},
      {"only home", {{"HOME", "/home/u"}}, "/home/u/.config", "/home/u/Desktop"},
      {"relative config home is ignored",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel"}},
       "/home/u/.config",
       "/home/u/Desktop"},
      {"nothing known", {}, std::nullopt, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxPaths paths(c.env);
    EXPECT_EQ(paths.roaming_app_data(), c.roaming);
    EXPECT_EQ(paths.desktop(), c.desktop);
  }
}

TEST(LinuxPaths, TheTemporaryFolderIsThisUsersAlone) {
  testing::TempDir dir;
  FakeEnv env{{"TMPDIR", dir.path().string()}};
  LinuxPaths paths(env);
  auto temp = paths.user_temp_dir();
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(temp->parent_path(), dir.path());
  EXPECT_EQ(fs::status(*temp).permissions() & fs::perms::all, fs::perms::owner_all);

  env.set("XDG_RUNTIME_DIR", (dir / "run").string());
  fs::create_directory(dir / "run");
  EXPECT_EQ(*paths.user_temp_dir(), dir / "run" / "dps_quenvar");
}

TEST(EnsurePrivateDir, RefusesLinksAndTightensLooseModes) {
  testing::TempDir dir;
  fs::create_directory(dir / "target");
  fs::create_directory_symlink(dir / "target", dir / "link");
  auto linked = ensure_private_dir(dir / "link");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("not a folder of this user"), std::string::npos);

  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(ensure_private_dir(dir / "file"));

  fs::create_directory(dir / "loose");
  fs::permissions(dir / "loose", fs::perms::all);
  ASSERT_TRUE(ensure_private_dir(dir / "loose"));
  EXPECT_EQ(fs::status(dir / "loose").permissions() & fs::perms::all, fs::perms::owner_all);

  EXPECT_FALSE(ensure_private_dir(dir / "missing" / "deeper"));
}

TEST(WriteFileAtomic, WritesMode0600AndReplacesALinkInsteadOfFollowingIt) {
  testing::TempDir dir;
  const fs::path file = dir / "secret";
  std::ofstream(file) << "old and longer";
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(write_file_atomic(file, "new"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");

  std::ofstream(dir / "victim") << "keep";
  fs::create_symlink(dir / "victim", dir / "trap");
  ASSERT_TRUE(write_file_atomic(dir / "trap", "evil"));
  EXPECT_FALSE(fs::is_symlink(dir / "trap"));
  std::ifstream victim(dir / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
}

TEST(SpawnThread, NamesTheThreadAndCatchesWhatEscapes) {
  EXPECT_EQ(system_thread_name("capture-watchdog-x"), "capture-watchdo");
  EXPECT_EQ(system_thread_name("short"), "short");
  // "ab" then three-byte characters: the cut falls before the character it would split.
  EXPECT_EQ(system_thread_name("ab技能冷却取证"), "ab技能冷却");

  static std::string escaped;
  auto previous = set_escape_handler([](std::string_view name, std::string_view what) {
    escaped = std::string(name) + ": " + std::string(what);
  });
  std::string seen_name;
  spawn_thread("aether-archive-writer", [&](Stop) {
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    seen_name = buf;
    throw std::runtime_error("disk full");
  }).join();
  set_escape_handler(previous);
  EXPECT_EQ(seen_name, "aether-archive-");
  EXPECT_EQ(escaped, "aether-archive-writer: disk full");
}

// Owners stop and join their threads; a thread asleep for an hour must wake for that.
TEST(Clock, ASleepEndsAtTheStopRequestOrWhenItsTimeIsUp) {
  ManualClock manual;
  for (const Clock* clock :
       {static_cast<const Clock*>(&platform::clock()), static_cast<const Clock*>(&manual)}) {
    std::atomic<int> woke{-1};
    StoppableThread sleeper = spawn_thread("", [&](Stop stop) {
      woke = clock->sleep_unless_stopped(std::chrono::hours(1), stop) ? 1 : 0;
    });
    if (clock == &manual) {
      ASSERT_TRUE(manual.wait_for_sleeps(1));
    }
    sleeper.request_stop();
    sleeper.join();
    EXPECT_EQ(woke, 0);
  }
  std::atomic<int> woke{-1};
  StoppableThread sleeper = spawn_thread("", [&](Stop stop) {
    woke = manual.sleep_unless_stopped(std::chrono::seconds(30), stop) ? 1 : 0;
  });
  ASSERT_TRUE(manual.wait_for_sleeps(2));
  manual.advance(std::chrono::seconds(30));
  sleeper.join();
  EXPECT_EQ(woke, 1);
}

TEST(Clock, AWallClockBefore1970ReadsZero) {
  using namespace std::chrono;
  struct Case {
    system_clock::duration since_epoch;
    std::uint64_t ms;
  };
  const Case cases[] = {
      {nanoseconds(1'700'000'000'123'999'999), 1'700'000'000'123}, // whole milliseconds
      {system_clock::duration::zero(), 0},
      {-nanoseconds(999'999), 0},
      {-milliseconds(1), 0},
      {-hours(24 * 365), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since_epoch.count());
    EXPECT_EQ(unix_ms_of(c.since_epoch), c.ms);
  }
}

// Each case lays out a /proc-like folder: numbered folders are processes, and one that lacks
// its cmdline or cannot be read is one that ended while the folder was listed.
TEST(X11KeyState, WithoutADisplayNothingReadsAsDown) {
  platform::X11KeyState keys("unix:65000"); // no server listens there
  for (std::uint8_t code : {0x01, 0x05, 0x10, 0x51})
    EXPECT_FALSE(keys.is_down(code)) << int(code);
}

// A launcher of the test's own stands in for the desktop's: it writes the number of its
// arguments and each one on its own line.
void write_launcher(const fs::path& dir, std::string_view body, fs::perms mode) {
  {
    std::ofstream out(dir / "xdg-open");
    out << body;
  }
  fs::permissions(dir / "xdg-open", mode);
}

TEST(XdgLinkOpener, HandsTheAddressOverAsOneArgumentThatNoShellReads) {
  testing::TempDir dir;
  write_launcher(
      dir.path(),
      "#!/bin/sh\nd=$(dirname \"$0\")\n"
      "printf '%s\\n' \"$#\" \"$@\" > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/args.txt\"\n",
      fs::perms::owner_all);
  FakeEnv env{{"PATH", "/nowhere::" + dir.path().string()}};
  XdgLinkOpener opener(env);
  const std::string url = "https://quenvar.example/a;b&c|d$(touch pwned)`touch pwned2`'\"";
  ASSERT_TRUE(opener.open(url).has_value());
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(dir / "args.txt"); }));
  std::ifstream in(dir / "args.txt");
  std::string count, argument;
  std::getline(in, count);
  std::getline(in, argument);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, url);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(XdgLinkOpener, ALauncherThatIsMissingOrCannotStartIsAFailure) {
  testing::TempDir dir;
  FakeEnv env{{"PATH", dir.path().string()}};
  XdgLinkOpener opener(env);
  EXPECT_EQ(opener.open("https://quenvar.example/").error(), "xdg-open was not found on the PATH");
  write_launcher(dir.path(), "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(opener.open("https://quenvar.example/").error(), "xdg-open was not found on the PATH");
  write_launcher(dir.path(), "not a program\n", fs::perms::owner_all);
  EXPECT_EQ(opener.open("https://quenvar.example/").error(),
            "cannot start xdg-open: Exec format error");
}

TEST(ProcessCommandLines, ReadAProcLikeFolderAndSkipProcessesThatWent) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cmdlines; // folder, contents
    std::vector<std::string> gone;                             // folders without a cmdline
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"arguments joined by spaces",
       {{"1", std::string("/sbin/init\0splash\0", 18)}, {"self", "not a process"}},
       {},
       {"/sbin/init splash"}},
      {"kernel threads have no command line",
       {{"2", ""}, {"3", std::string("sh\0", 3)}},
       {},
       {"sh"}},
      {"a process that went is left out",
       {{"4", std::string("Aion2.exe\0--gameid=A2_TW\0", 26)}},
       {"5", "6"},
       {"Aion2.exe --gameid=A2_TW"}},
  };
  for (const Case& c : cases) {
    testing::TempDir proc;
    for (const auto& [folder, text] : c.cmdlines) {
      fs::create_directories(proc.path() / folder);
      std::ofstream(proc.path() / folder / "cmdline", std::ios::binary) << text;
    }
    for (const auto& folder : c.gone)
      fs::create_directories(proc.path() / folder);
    auto lines = process_command_lines_in(proc.path());
    ASSERT_TRUE(lines) << c.name << ": " << lines.error();
    std::ranges::sort(*lines);
    EXPECT_EQ(*lines, c.want) << c.name;
  }
}

TEST(ProcessCommandLines, AFolderWithoutProcessesIsAnError) {
  testing::TempDir proc;
  fs::create_directories(proc.path() / "sys");
  EXPECT_EQ(process_command_lines_in(proc.path()).error(), "no process listed");
  EXPECT_FALSE(process_command_lines_in(proc.path() / "missing"));
}

// Processes start and end all the time while the real /proc is read.
TEST(ProcessCommandLines, ProcessesEndingMidReadAreNoError) {
  const char* argv[] = {"/bin/sh", "-c", "while :; do /bin/true; done", nullptr};
  pid_t churn = 0;
  ASSERT_EQ(posix_spawn(&churn, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int failures = 0;
  for (int i = 0; i < 200; ++i)
    if (!process_command_lines()) ++failures;
  kill(churn, SIGKILL);
  waitpid(churn, nullptr, 0);
  EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace qnvx::platform
