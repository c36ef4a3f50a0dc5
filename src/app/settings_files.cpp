#include "app/settings_files.h"

#include "platform/services.h"

namespace qnvx::app {

std::filesystem::path config_dir() {
  constexpr const char* kFolder = "DPSQuenvar";
  if (auto base = platform::paths().roaming_app_data()) return *base / kFolder;
  return kFolder;
}

} // namespace qnvx::app
