// file_dialogs.h - the system's dialogs for choosing a file to open, a file to save and a
// folder.
//
// Each dialog is modal and runs on the main thread; a call from another thread waits for
// it there. An answer of none means the user cancelled; an error means no dialog could be
// shown (no display, or the loop has ended).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qnvx::platform {

struct FileFilter {
  std::string name;                  // "Profiles"
  std::vector<std::string> patterns; // "*.tqmacro"
  bool operator==(const FileFilter&) const = default;
};

struct FileDialogSpec {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> folder; // where the dialog starts
  std::string file_name;                       // the suggested name when saving
  bool operator==(const FileDialogSpec&) const = default;
};

using DialogAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  virtual DialogAnswer open_file(const FileDialogSpec& spec) = 0;
  virtual DialogAnswer save_file(const FileDialogSpec& spec) = 0;
  virtual DialogAnswer pick_folder(const FileDialogSpec& spec) = 0;
};

} // namespace qnvx::platform
