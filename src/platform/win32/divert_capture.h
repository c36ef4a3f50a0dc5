// divert_capture.h - live capture through WinDivert's sniff mode.
//
// WinDivert.dll is loaded from the folder given (the executable's) when the source first opens
// a handle, and kept to the end of the process; a library that is missing or lacks a call fails the
// open with error 126 or 127 and says which, and the next open tries again. The driver's own
// failures (its file missing, a bad signature, a disabled service...) come with the error code the
// library left. A handle receives batches of packets and hands them over one by one, each stamped
// with the driver's time of taking it in; shutdown() stops the driver's side at once and every
// later receive fails with error 232 ("capture shut down"), even with packets of a batch left over.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/packet_source.h"
#include "platform/win32/divert_api.h"

namespace qnvx::platform {

class DivertSource final : public PacketSource {
public:
  explicit DivertSource(std::filesystem::path library_folder)
      : library_folder_(std::move(library_folder)) {}
  std::expected<std::unique_ptr<CaptureHandle>, DriverError>
  open(const std::string& filter) override;

private:
  const std::filesystem::path library_folder_;
  std::mutex mutex_;
  std::optional<divert::Calls> calls_; // once the library has loaded whole
};

} // namespace qnvx::platform
