#include "base/config_dir.h"

#include "platform/paths.h"
#include "platform/services.h"

namespace qnvx::base {

std::filesystem::path config_dir() {
  if (auto base = platform::paths().roaming_app_data()) return *base / kDataFolderName;
  return kDataFolderName;
}

} // namespace qnvx::base
