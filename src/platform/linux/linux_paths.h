// linux_paths.h - the folders of the XDG base-directory rules, read from an Env.
#pragma once

#include "platform/env.h"
#include "platform/paths.h"

namespace qnvx::platform {

class LinuxPaths final : public Paths {
public:
  explicit LinuxPaths(const Env& env) : env_(env) {}
  std::optional<std::filesystem::path> roaming_app_data() const override;
  std::optional<std::filesystem::path> desktop() const override;
  std::filesystem::path executable_path() const override;
  std::expected<std::filesystem::path, std::string> user_temp_dir() const override;

private:
  std::optional<std::filesystem::path> home() const;
  const Env& env_;
};

// Creates `dir` with mode 0700 or accepts it when it is a real folder (not a link) owned by
// this user; group and other access bits left on it are taken away.
std::expected<std::filesystem::path, std::string>
ensure_private_dir(const std::filesystem::path& dir);

} // namespace qnvx::platform
