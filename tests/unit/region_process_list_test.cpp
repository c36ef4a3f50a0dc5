// The region found from a running client's command line, through the platform's list of the
// user's processes: a shell started by posix_spawn stands in for the client.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "capture/region.h"
#include "platform/process.h"

extern char** environ;

namespace qnvx::capture {
namespace {

using R = GameRegion;

TEST(Region, TheProcessListFindsARunningClient) {
  const char* argv[] = {"/bin/sh", "-c", "sleep 30; :", "Aion2.exe", "--gameid=A2_TW", nullptr};
  // A process group of its own: the shell's sleep, which would otherwise outlive the shell with
  // the test program's output open, goes with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  ASSERT_EQ(spawned, 0);
  std::optional<GameRegion> found;
  std::string miss;
  for (int i = 0; i < 100 && !found; ++i) {
    auto lines = platform::process_command_lines();
    ASSERT_TRUE(lines) << lines.error();
    found = region_of_clients(*lines, miss);
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(found, R::Tw) << miss;
}

} // namespace
} // namespace qnvx::capture
