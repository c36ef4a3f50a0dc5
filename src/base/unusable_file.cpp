#include "base/unusable_file.h"

#include "base/civil_time.h"
#include "platform/files.h"

namespace qnvx::base {

std::expected<std::filesystem::path, std::string>
keep_unusable_copy(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  const std::string stamped = file.string() + ".bad-" + utc_stamp_compact();
  fs::path backup = stamped;
  std::error_code ec;
  for (int n = 2; !fs::copy_file(file, backup, fs::copy_options::none, ec); ++n) {
    if (ec != std::errc::file_exists)
      return std::unexpected("cannot keep a copy of " + file.string() + ": " +
                             platform::os_error_text(ec));
    backup = stamped + "-" + std::to_string(n);
  }
  return backup;
}

} // namespace qnvx::base
