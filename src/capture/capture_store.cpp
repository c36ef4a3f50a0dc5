#include "capture/capture_store.h"

#include <mutex>

namespace qnvx::capture {
namespace {

std::mutex cell_mutex;
std::shared_ptr<CaptureStore>& cell() {
  static std::shared_ptr<CaptureStore> store;
  return store;
}

} // namespace

std::shared_ptr<CaptureStore> new_capture_store() {
  return std::make_shared<CaptureStore>();
}

std::shared_ptr<CaptureStore> new_shadow_store() {
  return std::make_shared<CaptureStore>(CaptureStore{.shadow = true});
}

std::shared_ptr<CaptureStore> capture_store() {
  std::lock_guard lock(cell_mutex);
  return cell();
}

std::shared_ptr<CaptureStore> obtain_capture_store() {
  std::lock_guard lock(cell_mutex);
  if (!cell()) cell() = new_capture_store();
  return cell();
}

} // namespace qnvx::capture
