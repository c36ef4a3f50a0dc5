// odd_files.h - things that can stand where the program expects one of its files: a folder,
// a FIFO (opening it for reading waits for a writer), a link to an endless device and a file
// far too large to be one of the program's. Each is made inside the test's own folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qnvx::testing {

struct OddEntry {
  std::string_view name;
  void (*make)(const std::filesystem::path& at);
  std::string_view refusal; // what a refusal of it says
};

inline const OddEntry kOddEntries[] = {
    {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
     "a folder, not a file"},
    {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
     "not a regular file"},
    {"a link to /dev/zero",
     [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); },
     "not a regular file"},
    {"a file of 1 GiB",
     [](const std::filesystem::path& at) {
       std::ofstream(at).close();
       std::filesystem::resize_file(at, 1u << 30); // sparse: costs no disk
     },
     "too large: 1073741824 bytes"},
};

} // namespace qnvx::testing
