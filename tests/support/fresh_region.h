// fresh_region.h - the game region undecided for one test.
//
// The region is decided once per process; the decision is forgotten when this is made and
// again when it goes, so that no test sees another's.
#pragma once

#include "capture/region.h"

namespace qnvx::testing {

struct FreshRegion {
  FreshRegion() { capture::reset_region_decision(); }
  ~FreshRegion() { capture::reset_region_decision(); }
  FreshRegion(const FreshRegion&) = delete;
  FreshRegion& operator=(const FreshRegion&) = delete;
};

} // namespace qnvx::testing
