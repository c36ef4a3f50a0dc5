// files.h - files opened the way the program needs: private to the user, or appended to
// without buffering.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/status.h"

namespace qnvx::platform {

// Writes `bytes` to `path` with access for this user alone (mode 0600), never following a
// link at `path`; replaces the file's contents when it exists.
Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

// A file opened for appending; every write goes straight to the file.
class AppendFile {
public:
  enum class Access {
    shared,         // created with the usual mode; other processes may use it meanwhile
    private_to_user // created with mode 0600; a link at the path is refused
  };
  static std::expected<AppendFile, std::string> open(const std::filesystem::path& path,
                                                     Access access);
  AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  AppendFile& operator=(AppendFile&& other) noexcept;
  ~AppendFile();

  // Appends all of `bytes`; false when the system refused.
  bool write(std::string_view bytes) const;

private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The whole content of the file at `path`. The error is the system's own, so that a caller can
// tell a missing file (std::errc::no_such_file_or_directory) from one it may not read.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Writes `bytes` to a sibling temporary file (the extension "json" becomes "json.tmp"),
// flushes it to the disk and moves it over `path`, so a crash never leaves a torn file.
// The error is the system's text followed by " (os error N)".
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The system's text of an error, followed by " (os error N)".
std::string os_error_text(const std::error_code& error);

// Fills `out` with bytes from the system's cryptographic random source.
Status random_bytes(std::span<unsigned char> out);

} // namespace qnvx::platform
