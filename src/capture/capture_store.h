// capture_store.h - the decoder's identity store beside the combat statistics (main actor,
// actor names), reached through CAPTURE_STORE.
#pragma once

#include <memory>

namespace qnvx::capture {

struct CaptureStore {
  bool shadow = false; // a shadow store only counts damage into the shadow statistics
};

std::shared_ptr<CaptureStore> new_capture_store();
// The private store of a shadow decoder context.
std::shared_ptr<CaptureStore> new_shadow_store();
// CAPTURE_STORE: null until the first obtain_capture_store().
std::shared_ptr<CaptureStore> capture_store();
// The published store; the first call creates and publishes it.
std::shared_ptr<CaptureStore> obtain_capture_store();

} // namespace qnvx::capture
