// fresh_app_state.h - the process's application state made afresh for one test.
//
// The state is dropped when this is made and again when it goes, so that it is made from the
// fakes of the test that holds this (declare it after them).
#pragma once

#include "app/app_state.h"

namespace qnvx::testing {

struct FreshAppState {
  FreshAppState() { app::reset_app_state(); }
  ~FreshAppState() { app::reset_app_state(); }
  FreshAppState(const FreshAppState&) = delete;
  FreshAppState& operator=(const FreshAppState&) = delete;
};

} // namespace qnvx::testing
