// child_process.h - runs a scenario in a forked child, so that the process-wide state it
// sets (the event channel, the application handle) starts fresh and dies with it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/ui_jobs.h"

namespace qnvx::testing {

struct ChildResult {
  int exit_code = -1; // -1: ended by a signal
  std::string output; // what the child wrote to standard output and standard error
};

// Forks; the child runs `scenario` and exits with its result. Call it while the test
// process has no other threads running but the event channel's worker, which is stopped
// first: the child would lack the thread while the channel counted it as running. The
// channel's next user in either process starts a fresh worker.
inline ChildResult run_in_child(const std::function<int()>& scenario) {
  base::stop_ui_job_worker();
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    int code = 1;
    try {
      code = scenario();
    } catch (const std::exception& e) {
      std::printf("scenario threw: %s\n", e.what());
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(fds[1]);
  ChildResult result;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    result.output.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Runs the checks of `scenario` in a child (run_in_child) and fails the calling test when
// any of them failed there; the child's output, with its failures, comes with the failure.
inline void expect_in_child(const std::function<void()>& scenario) {
  const ChildResult child = run_in_child([&] {
    scenario();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
}

// The same with a `Scene` (the fakes and state a group of scenarios shares) made afresh in
// the child and handed to the scenario.
template <class Scene> void expect_in_scene(const std::function<void(Scene&)>& scenario) {
  expect_in_child([&] {
    Scene scene;
    scenario(scene);
  });
}

// Forks a writer `rounds` times and kills it with SIGKILL in the middle of its endless
// `write_forever` (a few milliseconds in, more each round); `check` looks at what it left.
inline void kill_writers_mid_save(int rounds, const std::function<void()>& write_forever,
                                  const std::function<void(int round)>& check) {
  for (int round = 0; round < rounds; ++round) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      write_forever();
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    check(round);
  }
}

} // namespace qnvx::testing
