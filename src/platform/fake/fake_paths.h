// fake_paths.h - every folder of the user below one test folder.
#pragma once

#include "platform/paths.h"

namespace qnvx::platform {

// roaming/, desktop/ and tmp/ below `root`; the executable is root/bin/dps_quenvar.
// A folder set to none reports "not known".
class FakePaths final : public Paths {
public:
  explicit FakePaths(const std::filesystem::path& root)
      : roaming(root / "roaming"), desktop_dir(root / "desktop"), temp(root / "tmp"),
        exe(root / "bin" / "dps_quenvar") {}

  std::optional<std::filesystem::path> roaming_app_data() const override { return roaming; }
  std::optional<std::filesystem::path> desktop() const override { return desktop_dir; }
  std::filesystem::path executable_path() const override { return exe; }
  std::expected<std::filesystem::path, std::string> user_temp_dir() const override {
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);
    if (ec) return std::unexpected("cannot create " + temp.string() + ": " + ec.message());
    return temp;
  }

  std::optional<std::filesystem::path> roaming;
  std::optional<std::filesystem::path> desktop_dir;
  std::filesystem::path temp;
  std::filesystem::path exe;
};

} // namespace qnvx::platform
