// fresh_key_output.h - the key output with nothing pressed and the G HUB device's state as at
// the start of the process, for one test.
//
// Declare it after the fake platform: its end closes a kept device handle through the fake.
#pragma once

#include "input/key_output.h"

namespace qnvx::testing {

struct FreshKeyOutput {
  FreshKeyOutput() { input::reset_key_output(); }
  ~FreshKeyOutput() { input::reset_key_output(); }
  FreshKeyOutput(const FreshKeyOutput&) = delete;
  FreshKeyOutput& operator=(const FreshKeyOutput&) = delete;
};

} // namespace qnvx::testing
