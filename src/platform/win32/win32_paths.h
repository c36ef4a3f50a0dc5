// win32_paths.h - the known folders of the user (SHGetKnownFolderPath) and of this program.
#pragma once

#include "platform/paths.h"

namespace qnvx::platform {

class Win32Paths final : public Paths {
public:
  std::optional<std::filesystem::path> roaming_app_data() const override;
  std::optional<std::filesystem::path> desktop() const override;
  std::filesystem::path executable_path() const override;
  std::expected<std::filesystem::path, std::string> user_temp_dir() const override;
};

} // namespace qnvx::platform
