#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qnvx::platform {
namespace {

// The text of an errno value, in the form every file error of this module takes.
std::string errno_text(int e) {
  return os_error_text({e, std::generic_category()});
}

} // namespace

std::expected<AppendFile, std::string> AppendFile::open(const std::filesystem::path& path,
                                                        Access access) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (access == Access::private_to_user) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return std::unexpected("cannot open " + path.string() + ": " + std::strerror(errno));
  return AppendFile(fd);
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool AppendFile::write(std::string_view bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
  const auto refused = [](std::string text) { return std::unexpected(ReadFailure{false, text}); };
  // Without O_NONBLOCK opening a FIFO waits for a writer; a regular file reads the same.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    return std::unexpected(ReadFailure{e == ENOENT, errno_text(e)});
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refused(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return refused("a folder, not a file");
  if (!S_ISREG(st.st_mode)) return refused("not a regular file (a FIFO, a device or a socket)");
  const auto too_large = [max_bytes](std::uintmax_t size) {
    return std::unexpected(ReadFailure{false,
                                       "too large: " + std::to_string(size) + " bytes, at most " +
                                           std::to_string(max_bytes) + " are read",
                                       true});
  };
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large(st.st_size);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refused(errno_text(errno));
    if (n == 0) break;
    // A file that grows while it is read (or reports no size, as /proc does) is held to the
    // cap as well.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes)
      return too_large(bytes.size() + static_cast<std::size_t>(n));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Status create_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path at;
  for (const auto& part : dir) {
    at /= part;
    if (part.empty() || ::mkdir(at.c_str(), 0700) == 0) continue;
    int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      e = ENOTDIR;
    }
    return fail(errno_text(e));
  }
  return {};
}

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  auto fail_errno = [](int e) { return fail(errno_text(e)); };
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail_errno(errno);
  // A temporary file left by an older run may have wider access.
  (void)::fchmod(fd, 0600);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail_errno(saved);
    }
    done += static_cast<std::size_t>(n);
  }
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced || closed) {
    ::unlink(temp.c_str());
    return fail_errno(synced ? synced : closed);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return fail_errno(saved);
  }
  return {};
}

Status random_bytes(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("no random source: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

} // namespace qnvx::platform
