// files.h - files opened the way the program needs: private to the user, or appended to
// without buffering. Every file and folder these make is this user's alone (0600 and 0700):
// the data folder holds other players' names and traffic diagnostics.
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

// A file opened for appending; every write goes straight to the file.
class AppendFile {
public:
  enum class Access {
    shared,         // other processes may use it meanwhile; a link at the path is followed
    private_to_user // a link at the path is refused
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

// Why read_file gave no content.
struct ReadFailure {
  bool missing = false;   // nothing at the path (a link to nothing included): no file made yet
  std::string text;       // for a log line: the system's error, or why the file was refused
  bool too_large = false; // refused for holding more than it may
};

// The whole content of the regular file at `path`. A folder, a FIFO or a device (behind a link
// too) is refused without waiting on it, and so is a file of more than `max_bytes`: one odd or
// huge file in the data folder must neither hold nor flood the start.
std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes);

// Creates `dir` and its missing parents, each with mode 0700; folders already there stay as
// they are. The error is the system's text followed by " (os error N)".
Status create_private_dirs(const std::filesystem::path& dir);

// Writes `bytes` to a sibling temporary file (the extension "json" becomes "json.tmp"),
// flushes it to the disk and moves it over `path`, so a crash never leaves a torn file.
// The error is the system's text followed by " (os error N)".
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The system's text of an error, followed by " (os error N)".
std::string os_error_text(const std::error_code& error);

// Fills `out` with bytes from the system's cryptographic random source.
Status random_bytes(std::span<unsigned char> out);

} // namespace qnvx::platform
