// The Windows header first: the others build on its types.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_paths.h"

namespace qnvx::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<fs::path> folder;
  if (SUCCEEDED(result) && path) folder = fs::path(path);
  CoTaskMemFree(path);
  return folder;
}

} // namespace

std::optional<fs::path> Win32Paths::roaming_app_data() const {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<fs::path> Win32Paths::desktop() const {
  return known_folder(FOLDERID_Desktop);
}

fs::path Win32Paths::executable_path() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return fs::path(path);
    }
    path.resize(path.size() * 2);
  }
}

// The user's temporary folder lies in the user's profile, which only the user (and the
// system's administrators) may enter; the program's folder below it must be a real folder,
// not a link that another could have planted.
std::expected<fs::path, std::string> Win32Paths::user_temp_dir() const {
  std::wstring base(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
  if (length == 0 || length > base.size())
    return std::unexpected("no temporary folder: " + win32_error_text(GetLastError()));
  base.resize(length);
  const fs::path dir = fs::path(base) / "dps_quenvar";
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return std::unexpected("cannot create folder " + dir.string() + ": " +
                           win32_error_text(GetLastError()));
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return std::unexpected("cannot read folder " + dir.string() + ": " +
                           win32_error_text(GetLastError()));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::unexpected("refusing " + dir.string() + ": not a folder (a link or a file)");
  return dir;
}

} // namespace qnvx::platform
