// buff_durations_test.h - the learned buff durations' file on a fake platform, and the lines
// its loads and saves log.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include <gtest/gtest.h>

#include "base/config_dir.h"
#include "fake_platform.h"
#include "log_tail.h"

namespace qnvx::testing {

class BuffDurationsTest : public ::testing::Test {
protected:
  FakePlatform fake;
  std::filesystem::path file = base::config_dir() / "buff-durations.json";

  void write(std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  LogTail log_tail{fake};
};

} // namespace qnvx::testing
