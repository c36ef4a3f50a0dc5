// paths.h - the well-known folders and files of the user and of this program.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qnvx::platform {

class Paths {
public:
  virtual ~Paths() = default;
  // The roaming application-data folder (%APPDATA%; on Linux $XDG_CONFIG_HOME or ~/.config).
  virtual std::optional<std::filesystem::path> roaming_app_data() const = 0;
  // The user's Desktop folder.
  virtual std::optional<std::filesystem::path> desktop() const = 0;
  // The running executable.
  virtual std::filesystem::path executable_path() const = 0;
  // A temporary folder of this user alone (mode 0700), created when missing. It fails
  // rather than hand out a folder that another user could have prepared.
  virtual std::expected<std::filesystem::path, std::string> user_temp_dir() const = 0;

  std::filesystem::path executable_dir() const { return executable_path().parent_path(); }
};

} // namespace qnvx::platform
