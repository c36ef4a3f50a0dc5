#include "platform/files.h"

// The Windows header first: the others build on its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
// clang-format on

#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

std::string last_error_text() {
  return win32_error_text(GetLastError());
}

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};

bool write_all(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

} // namespace

std::expected<AppendFile, std::string> AppendFile::open(const std::filesystem::path& path,
                                                        Access access) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (access == Access::private_to_user) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::unexpected("cannot open " + path.string() + ": " + last_error_text());
  if (access == Access::private_to_user) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(file);
      return std::unexpected("cannot open " + path.string() + ": a link, refused");
    }
  }
  // The descriptor owns the handle from here: closing it closes both.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND);
  if (fd < 0) {
    CloseHandle(file);
    return std::unexpected("cannot open " + path.string() + ": no descriptor left");
  }
  return AppendFile(fd);
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) _close(fd_);
}

bool AppendFile::write(std::string_view bytes) const {
  return write_all(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), bytes);
}

std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
  const auto refused = [](std::string text) { return std::unexpected(ReadFailure{false, text}); };
  // Backup semantics open a folder as well, so that it is named for what it is.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return std::unexpected(
        ReadFailure{e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND, win32_error_text(e)});
  }
  const HandleCloser closer{file};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK)
    return refused("not a regular file (a pipe, a device or a socket)");
  if (!GetFileInformationByHandle(file, &info)) return refused(last_error_text());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refused("a folder, not a file");
  const auto too_large = [max_bytes](std::uintmax_t size) {
    return std::unexpected(ReadFailure{false,
                                       "too large: " + std::to_string(size) + " bytes, at most " +
                                           std::to_string(max_bytes) + " are read",
                                       true});
  };
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > max_bytes) return too_large(size);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return refused(last_error_text());
    if (n == 0) break;
    // A file that grows while it is read is held to the cap as well.
    if (bytes.size() + n > max_bytes) return too_large(bytes.size() + n);
    bytes.append(buffer, n);
  }
  return bytes;
}

// New folders take the access of the folder they are made in: below the user's profile, the
// user's alone.
Status create_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path at = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    at /= part;
    if (part.empty() || CreateDirectoryW(at.c_str(), nullptr)) continue;
    DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(at.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        continue;
      e = ERROR_DIRECTORY;
    }
    return fail(win32_error_text(e));
  }
  return {};
}

std::string os_error_text(const std::error_code& error) {
  // The C library of MinGW has no text of the Win32 codes: the system gives them.
  std::string text = error.message();
  if (error.category() == std::system_category()) {
    if (std::string system = win32_message(static_cast<unsigned long>(error.value()));
        system != "unknown error") {
      while (!system.empty() && system.back() == '.')
        system.pop_back();
      text = std::move(system);
    }
  }
  return text + " (os error " + std::to_string(error.value()) + ")";
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
  const bool written = write_all(file, bytes) && FlushFileBuffers(file);
  const DWORD write_error = written ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (!written) {
    DeleteFileW(temp.c_str());
    return fail(win32_error_text(write_error));
  }
  if (!MoveFileExW(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = GetLastError();
    DeleteFileW(temp.c_str());
    return fail(win32_error_text(e));
  }
  return {};
}

Status random_bytes(std::span<unsigned char> out) {
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) return fail("no random source: BCryptGenRandom failed");
  return {};
}

} // namespace qnvx::platform
