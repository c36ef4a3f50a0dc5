#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/linux_paths.h"

namespace qnvx::platform {
namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> absolute_var(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return fs::path(*value);
}

// Reads XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/Desktop".
std::optional<fs::path> desktop_from_user_dirs(const fs::path& file, const fs::path& home) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) return home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value[0] == '/') return fs::path(value);
  }
  return std::nullopt;
}

} // namespace

std::optional<fs::path> LinuxPaths::home() const {
  return absolute_var(env_, "HOME");
}

std::optional<fs::path> LinuxPaths::roaming_app_data() const {
  if (auto dir = absolute_var(env_, "XDG_CONFIG_HOME")) return dir;
  if (auto h = home()) return *h / ".config";
  return std::nullopt;
}

std::optional<fs::path> LinuxPaths::desktop() const {
  auto h = home();
  if (!h) return std::nullopt;
  auto config = roaming_app_data();
  if (config) {
    if (auto dir = desktop_from_user_dirs(*config / "user-dirs.dirs", *h)) return dir;
  }
  return *h / "Desktop";
}

fs::path LinuxPaths::executable_path() const {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

std::expected<fs::path, std::string> LinuxPaths::user_temp_dir() const {
  if (auto runtime = absolute_var(env_, "XDG_RUNTIME_DIR"))
    return ensure_private_dir(*runtime / "dps_quenvar");
  fs::path base = absolute_var(env_, "TMPDIR").value_or("/tmp");
  return ensure_private_dir(base / ("dps_quenvar-" + std::to_string(geteuid())));
}

std::expected<fs::path, std::string> ensure_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create folder " + dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    return std::unexpected("cannot read folder " + dir.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return std::unexpected("refusing " + dir.string() +
                           ": not a folder of this user (a link or another owner)");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected("cannot make " + dir.string() + " private: " + std::strerror(errno));
  return dir;
}

} // namespace qnvx::platform
