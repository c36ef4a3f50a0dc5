// fuzz_platform.h - the platform every fuzz target runs on: a clock that moves only when a
// target moves it, an empty environment and a user whose folders do not exist, so that no
// variable or switch file of the machine changes what a target does and nothing is written.
#pragma once

#include "platform/fake/fake_env.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/manual_clock.h"
#include "platform/services.h"

namespace qnvx::fuzz {

// Installed on the first call; the targets call it from LLVMFuzzerInitialize.
inline platform::ManualClock& fuzz_clock() {
  static platform::ManualClock clock;
  static platform::FakeEnv env;
  static platform::FakePaths paths("/nonexistent/qnvx-fuzz");
  static const bool installed =
      (platform::install({.clock = &clock, .env = &env, .paths = &paths}), true);
  (void)installed;
  return clock;
}

} // namespace qnvx::fuzz
