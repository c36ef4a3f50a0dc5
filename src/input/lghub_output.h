// lghub_output.h - key presses through the Logitech G HUB virtual keyboard.
//
// The device takes 8-byte reports, each the complete set of keys down (modifier bits, a
// reserved byte, up to six HID keyboard usages). HELD_KEYS holds what the program holds down
// through it, in press order, each usage once; a report carries its first six. A report
// goes out on the open handle, which is opened on first use (the path that last opened
// first, then every candidate: the remembered path, the class's listed interfaces, the
// ROOT#SYSTEM nodes 0001 to 0255) and kept until a report fails; the failed handle is closed
// once no report uses it. Five failures in a row open the breaker for the rest of the run, and
// the callers fall back to the system's injection. probe_lghub tells whether a device answers;
// its result is remembered for 4 s and refreshed by every accepted report. Any thread may
// call; no lock is held while the device is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/engine_state.h"
#include "input/key_names.h"
#include "platform/app_shell.h"
#include "platform/status.h"
#include "platform/virtual_keyboard.h"

namespace qnvx::input {

inline constexpr std::string_view kLghubInterfaceClass = "{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}";

// An open device handle, closed when the last holder lets it go.
class LghubDevice {
public:
  explicit LghubDevice(platform::DeviceHandle handle) : handle_(handle) {}
  ~LghubDevice();
  LghubDevice(const LghubDevice&) = delete;
  LghubDevice& operator=(const LghubDevice&) = delete;
  platform::DeviceHandle handle() const { return handle_; }

private:
  platform::DeviceHandle handle_;
};

// The device's process-wide state.
struct LghubState {
  Guarded<std::vector<std::uint8_t>> held_keys;       // HELD_KEYS
  Guarded<std::shared_ptr<const LghubDevice>> handle; // LGHUB_HANDLE
  Guarded<std::optional<std::string>> last_path;      // LGHUB_LAST_PATH
  std::atomic<bool> open_failed{false};               // no device opened for a report
  std::atomic<std::int64_t> probe_result{-1};         // -1 none, 0 unusable, 1 usable
  std::atomic<std::uint64_t> probe_ms{0};             // Unix ms of probe_result
  std::atomic<bool> proven{false};                    // a zero report was once accepted
  std::atomic<std::uint32_t> fails{0};                // failed reports in a row
};
LghubState& lghub_state();
// Back to the state of the start of the process, the handle closed once unused. For an owner
// of the whole process's state, such as a test; no report may be under way.
void reset_lghub_state();

// The key's HID keyboard usage; none for the keys never sent through the device (modifiers,
// navigation and lock keys, and the others without a usage).
std::optional<std::uint8_t> lghub_usage_of(KeyIndex index);

// Presses (appends to HELD_KEYS) or releases (removes) the usage and sends the held set.
// True when the device accepted the report.
bool lghub_key(std::uint8_t usage, bool down);
// One combination on top of the held keys: the modifier byte and the first six distinct
// non-zero usages of HELD_KEYS followed by `usages`; HELD_KEYS stays as it is.
bool lghub_report_raw(std::uint8_t modifiers, std::span<const std::uint8_t> usages);
// Whether a device is usable; without `force` a result younger than 4 s is given again.
bool probe_lghub(bool force);
// Sends one all-zero report, whatever the breaker says, when HELD_KEYS is not empty, and
// empties it: the device then holds nothing.
void lghub_release_all();

// The open handle, opened when needed; none once no device could be opened for a report.
std::shared_ptr<const LghubDevice> lghub_device_handle();
// The first candidate that opens.
std::unique_ptr<LghubDevice> open_lghub_device();
// The handle, or the status of the failed open.
std::expected<std::unique_ptr<LghubDevice>, platform::DeviceStatus>
open_lghub_path(std::string_view path);
// The device paths the system lists for the interface class.
std::vector<std::string> enum_lghub_interfaces();
// A listed entry "##?#rest" is the path "\??\rest"; none for other entries.
std::optional<std::string> lghub_interface_path(std::string_view entry);
// The paths to try, in order: the remembered path, the listed ones, the ROOT#SYSTEM nodes;
// each once, compared with ASCII letters in upper case.
std::vector<std::string> lghub_device_candidates(const std::optional<std::string>& last_path,
                                                 std::span<const std::string> enumerated);

// The command set_backend: "lghub" when a forced probe finds the device, or "vendor", for the
// active profile, saved and announced with "config-changed"; any other text is refused.
Status set_backend(platform::AppShell& shell, std::string_view backend);

} // namespace qnvx::input
