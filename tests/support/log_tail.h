// log_tail.h - what the debug log's files gained since the last look.
//
// The log keeps its files open, so a test that wants the lines of one step cannot delete the
// files between steps; it reads past what it has already seen instead.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "app/settings_files.h"
#include "fake_platform.h"

namespace qnvx::testing {

class LogTail {
public:
  // The files that the log of a fake platform writes: the fallback (the executable's folder
  // does not exist) and the data folder's.
  explicit LogTail(const FakePlatform& fake)
      : files_{fake.paths.temp / "qnvx-log-fallback.log", base::config_dir() / "debug.log"} {}

  // The text appended to every file since the last call, file after file.
  std::string read() {
    std::string out;
    for (const auto& file : files_) {
      const std::string text = read_file(file);
      std::size_t& seen = seen_[file];
      if (text.size() > seen) out += text.substr(seen);
      seen = text.size();
    }
    return out;
  }

private:
  std::filesystem::path files_[2];
  std::map<std::filesystem::path, std::size_t> seen_;
};

} // namespace qnvx::testing
