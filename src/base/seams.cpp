#include "base/seams.h"

#include <mutex>

namespace qnvx::base {
namespace {

std::mutex mutex;
std::vector<std::string>& record() {
  static std::vector<std::string> names;
  return names;
}

} // namespace

void note_seam(std::string_view name) {
  std::lock_guard lock(mutex);
  record().emplace_back(name);
}

std::vector<std::string> noted_seams() {
  std::lock_guard lock(mutex);
  return record();
}

} // namespace qnvx::base
