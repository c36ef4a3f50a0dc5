// log_tail.h - what the debug log's files gained since the last look.
//
// The log keeps its files open, so a test that wants the lines of one step cannot delete the
// files between steps; it reads past what it has already seen instead.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_files.h"
#include "fake_platform.h"

namespace qnvx::testing {

class LogTail {
public:
  // The files that the log of a fake platform writes: the fallback (the executable's folder
  // does not exist) and the data folder's.
  explicit LogTail(const FakePlatform& fake)
      : LogTail({fake.paths.temp / "qnvx-log-fallback.log", base::config_dir() / "debug.log"}) {}

  // The log beside the fake executable alone, which gets each line once whatever the log's
  // other folders are (the Desktop folder the log picks once per process may lie in an
  // earlier test's deleted temporary folder, and its lines then reach the fallback as well).
  static LogTail beside_executable(const FakePlatform& fake) {
    return LogTail({fake.paths.exe.parent_path() / "debug.log"});
  }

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
  explicit LogTail(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}

  std::vector<std::filesystem::path> files_;
  std::map<std::filesystem::path, std::size_t> seen_;
};

} // namespace qnvx::testing
