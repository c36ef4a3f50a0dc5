// temp_dir.h - a fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace qnvx::testing {

class TempDir {
public:
  // Below the system's temporary folder ($TMPDIR, else /tmp; %TMP% on Windows), a name
  // nobody holds yet, the user's alone.
  TempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path path = fs::temp_directory_path() / fmt::format("qnvx-test-{:08x}", random());
      if (!fs::create_directory(path)) continue;
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
      path_ = path;
      return;
    }
    throw std::runtime_error("no fresh temporary folder");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

} // namespace qnvx::testing
