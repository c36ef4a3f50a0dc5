// settings_files_test.h - the settings files in the data folder of a fake platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "base/config_dir.h"
#include "base/settings_record.h"
#include "fake_platform.h"

namespace qnvx::testing {

// A sequence on `trigger` of `steps` taps of "1".
inline base::SkillSequenceConfig sequence(std::string trigger, std::size_t steps = 1) {
  base::SkillSequenceConfig s;
  s.triggerKey = std::move(trigger);
  s.steps.resize(steps, base::SkillSequenceStep{"1", 50, base::SeqStepAction::tap});
  return s;
}

class SettingsFilesTest : public ::testing::Test {
protected:
  FakePlatform fake;
  std::filesystem::path dir = base::config_dir();
  std::filesystem::path file = app::config_file_path();

  void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void write_config(const base::AppConfig& config) {
    write(file, base::serialize_app_config_pretty(config));
  }
  std::string all_logs() {
    return read_file(fake.paths.exe.parent_path() / "debug.log") +
           read_file(fake.paths.temp / "qnvx-log-fallback.log") + read_file(dir / "debug.log");
  }
};

} // namespace qnvx::testing
