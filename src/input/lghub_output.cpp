#include "input/lghub_output.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_log.h"
#include "input/engine_context.h"
#include "platform/services.h"

namespace qnvx::input {
namespace {

using platform::DeviceStatus;
using platform::KeyboardReport;

constexpr std::uint32_t kBreakerLimit = 4; // open from the fifth failure in a row
constexpr std::uint64_t kProbeMemoryMs = 3999;
constexpr std::size_t kReportUsages = 6;
constexpr unsigned kRootSystemNodes = 255;

// The keys sent through the device, by name, with their HID keyboard usages; the others
// (modifiers, navigation and lock keys, and the keys without a usage) never are.
constexpr std::pair<std::string_view, std::uint8_t> kUsages[] = {
    {"A", 0x04},        {"B", 0x05},          {"C", 0x06},         {"D", 0x07},
    {"E", 0x08},        {"F", 0x09},          {"G", 0x0A},         {"H", 0x0B},
    {"I", 0x0C},        {"J", 0x0D},          {"K", 0x0E},         {"L", 0x0F},
    {"M", 0x10},        {"N", 0x11},          {"O", 0x12},         {"P", 0x13},
    {"Q", 0x14},        {"R", 0x15},          {"S", 0x16},         {"T", 0x17},
    {"U", 0x18},        {"V", 0x19},          {"W", 0x1A},         {"X", 0x1B},
    {"Y", 0x1C},        {"Z", 0x1D},          {"1", 0x1E},         {"2", 0x1F},
    {"3", 0x20},        {"4", 0x21},          {"5", 0x22},         {"6", 0x23},
    {"7", 0x24},        {"8", 0x25},          {"9", 0x26},         {"0", 0x27},
    {"Enter", 0x28},    {"Escape", 0x29},     {"Backspace", 0x2A}, {"Tab", 0x2B},
    {"Space", 0x2C},    {"-", 0x2D},          {"=", 0x2E},         {"[", 0x2F},
    {"]", 0x30},        {"\\", 0x31},         {";", 0x33},         {"'", 0x34},
    {"`", 0x35},        {",", 0x36},          {".", 0x37},         {"/", 0x38},
    {"F1", 0x3A},       {"F2", 0x3B},         {"F3", 0x3C},        {"F4", 0x3D},
    {"F5", 0x3E},       {"F6", 0x3F},         {"F7", 0x40},        {"F8", 0x41},
    {"F9", 0x42},       {"F10", 0x43},        {"F11", 0x44},       {"F12", 0x45},
    {"KpDivide", 0x54}, {"KpMultiply", 0x55}, {"KpMinus", 0x56},   {"KpPlus", 0x57},
    {"Kp1", 0x59},      {"Kp2", 0x5A},        {"Kp3", 0x5B},       {"Kp4", 0x5C},
    {"Kp5", 0x5D},      {"Kp6", 0x5E},        {"Kp7", 0x5F},       {"Kp8", 0x60},
    {"Kp9", 0x61},      {"Kp0", 0x62},        {"KpDelete", 0x63},
};

// The modifier byte and the first six usages; the rest 0.
KeyboardReport report_of(std::uint8_t modifiers, std::span<const std::uint8_t> usages) {
  KeyboardReport report{};
  report[0] = modifiers;
  std::ranges::copy(usages.first(std::min(usages.size(), kReportUsages)), report.begin() + 2);
  return report;
}

struct Sent {
  bool tried = false; // false: the breaker was open or there was no handle
  DeviceStatus status = 0;
  std::uint32_t fails = 0; // after this report
  bool accepted() const { return tried && status == 0; }
};

enum class Breaker { honoured, ignored };

// The steps every report takes: the breaker, the handle, the report built from HELD_KEYS
// under its lock, the device call, and what its status means for the state.
template <class Build> Sent send_report(Build&& build, Breaker breaker) {
  LghubState& state = lghub_state();
  if (breaker == Breaker::honoured && state.fails.load() > kBreakerLimit) return {};
  const std::shared_ptr<const LghubDevice> device = lghub_device_handle();
  if (!device) return {};
  const KeyboardReport report = state.held_keys.with(build);
  const DeviceStatus status = platform::virtual_keyboard().send_report(device->handle(), report);
  if (status == 0) {
    state.fails = 0;
    state.probe_result = 1;
    state.probe_ms.store(platform::clock().wall_ms(), std::memory_order_release);
    return {true, 0, 0};
  }
  // Forgotten only while it is still the one kept: another thread may have opened a new one.
  // The handle closes when the last report that holds it lets it go.
  state.handle.with([&device](std::shared_ptr<const LghubDevice>& kept) {
    if (kept == device) kept.reset();
  });
  state.last_path.set(std::nullopt);
  state.proven = false;
  state.probe_result = -1;
  return {true, status, ++state.fails};
}

// Probes one path that opened: true when it is usable.
bool verify_opened(const LghubDevice& device, std::string_view path, std::size_t held_keys) {
  LghubState& state = lghub_state();
  if (held_keys > 0) {
    if (base::DEBUG_MODE)
      base::debug_log("[LGHub] probe: HELD_KEYS non-empty ({}), skip zero-packet (would release "
                      "held keys)",
                      held_keys);
    return true;
  }
  if (state.proven) {
    if (base::DEBUG_MODE)
      base::debug_log_str("[LGHub] probe: channel proven, skip zero-packet (protect external "
                          "macro held keys)");
    return true;
  }
  const DeviceStatus status = platform::virtual_keyboard().send_report(device.handle(), {});
  if (status == 0) {
    state.proven = true;
    return true;
  }
  if (base::DEBUG_MODE)
    base::debug_log("[LGHub] probe IOCTL failed on {} status=0x{:08X} (device node opens but "
                    "driver is broken), trying next",
                    path, status);
  return false;
}

} // namespace

LghubDevice::~LghubDevice() {
  (void)platform::virtual_keyboard().close(handle_);
}

LghubState& lghub_state() {
  // Never freed: reports may still come while the process ends.
  static LghubState* state = new LghubState;
  return *state;
}

void reset_lghub_state() {
  LghubState& state = lghub_state();
  state.held_keys.set({});
  state.handle.set(nullptr);
  state.last_path.set(std::nullopt);
  state.open_failed = false;
  state.probe_result = -1;
  state.probe_ms = 0;
  state.proven = false;
  state.fails = 0;
}

std::optional<std::uint8_t> lghub_usage_of(KeyIndex index) {
  const std::string name = key_name_of(index);
  for (const auto& [key, usage] : kUsages)
    if (key == name) return usage;
  return std::nullopt;
}

bool lghub_key(std::uint8_t usage, bool down) {
  const Sent sent = send_report(
      [usage, down](std::vector<std::uint8_t>& held) {
        if (!down)
          std::erase(held, usage);
        else if (std::ranges::find(held, usage) == held.end())
          held.push_back(usage);
        return report_of(0, held);
      },
      Breaker::honoured);
  if (sent.tried && !sent.accepted() && base::DEBUG_MODE) {
    if (sent.fails > kBreakerLimit)
      base::debug_log(
          "[LGHub] IOCTL failed {}x, circuit breaker OPEN (fallback to SendInput until restart)",
          sent.fails);
    else
      base::debug_log("[LGHub] IOCTL failed status=0x{:08X} ({}/{}), handle reset", sent.status,
                      sent.fails, kBreakerLimit + 1);
  }
  return sent.accepted();
}

bool lghub_report_raw(std::uint8_t modifiers, std::span<const std::uint8_t> usages) {
  const Sent sent = send_report(
      [modifiers, usages](const std::vector<std::uint8_t>& held) {
        std::vector<std::uint8_t> down;
        for (const auto& part : {std::span<const std::uint8_t>(held), usages})
          for (std::uint8_t usage : part)
            if (usage != 0 && std::ranges::find(down, usage) == down.end()) down.push_back(usage);
        return report_of(modifiers, down);
      },
      Breaker::honoured);
  if (sent.tried && !sent.accepted() && base::DEBUG_MODE)
    base::debug_log("[LGHub] report_raw failed status=0x{:08X} ({}/{}), handle reset", sent.status,
                    sent.fails, kBreakerLimit + 1);
  return sent.accepted();
}

void lghub_release_all() {
  LghubState& state = lghub_state();
  if (state.held_keys.get().empty()) return;
  (void)send_report(
      [](std::vector<std::uint8_t>& held) {
        held.clear();
        return KeyboardReport{};
      },
      Breaker::ignored);
}

bool probe_lghub(bool force) {
  LghubState& state = lghub_state();
  const platform::Clock& clock = platform::clock();
  if (!force) {
    const std::int64_t remembered = state.probe_result.load();
    const std::uint64_t at = state.probe_ms.load(std::memory_order_acquire);
    const std::uint64_t now = clock.wall_ms();
    const std::uint64_t age = now >= at ? now - at : 0; // a clock that went back: just now
    if ((remembered == 0 || remembered == 1) && age <= kProbeMemoryMs) return remembered == 1;
  }
  const std::vector<std::string> paths = enum_lghub_interfaces();
  const std::optional<std::string> last = state.last_path.get();
  const bool last_listed = last && std::ranges::any_of(paths, [&](const std::string& p) {
                             return equals_ignoring_ascii_case(p, *last);
                           });
  if (!last_listed && !paths.empty() && base::DEBUG_MODE)
    base::debug_log("[LGHub] enum: {} interface(s): {}", paths.size(), fmt::join(paths, ", "));
  const std::size_t held_keys = state.held_keys.get().size();

  std::optional<std::string> usable;
  DeviceStatus last_open = 0;
  for (const std::string& path : lghub_device_candidates(last, paths)) {
    auto opened = open_lghub_path(path);
    if (!opened) {
      last_open = opened.error();
      continue;
    }
    last_open = 0;
    if (verify_opened(**opened, path, held_keys)) {
      usable = path;
      break;
    }
  }
  if (usable) {
    if (state.last_path.get() != usable) {
      if (base::DEBUG_MODE) base::debug_log("[LGHub] device opened: {} (probe verified)", *usable);
      state.last_path.set(usable);
    }
    // A device that came after a failed open is used from now on.
    state.open_failed = false;
  } else if (base::DEBUG_MODE) {
    base::debug_log("[LGHub] probe: no usable device (enum={}, last_open=0x{:08X})", paths.size(),
                    last_open);
  }
  state.probe_result = usable ? 1 : 0;
  state.probe_ms.store(clock.wall_ms(), std::memory_order_release);
  return usable.has_value();
}

std::shared_ptr<const LghubDevice> lghub_device_handle() {
  LghubState& state = lghub_state();
  if (auto kept = state.handle.get()) return kept;
  if (state.open_failed) return nullptr;
  std::unique_ptr<LghubDevice> opened;
  if (auto last = state.last_path.get())
    if (auto device = open_lghub_path(*last)) opened = std::move(*device);
  if (!opened) opened = open_lghub_device();
  if (!opened) {
    state.open_failed = true;
    return nullptr;
  }
  // Two threads may open at once: the first kept stays, the other closes with its holder.
  std::shared_ptr<const LghubDevice> device = std::move(opened);
  return state.handle.with([&device](std::shared_ptr<const LghubDevice>& kept) {
    if (!kept) kept = device;
    return kept;
  });
}

std::unique_ptr<LghubDevice> open_lghub_device() {
  LghubState& state = lghub_state();
  const std::vector<std::string> paths = enum_lghub_interfaces();
  DeviceStatus last_status = 0;
  for (const std::string& path : lghub_device_candidates(state.last_path.get(), paths)) {
    auto opened = open_lghub_path(path);
    if (!opened) {
      last_status = opened.error();
      continue;
    }
    if (base::DEBUG_MODE) base::debug_log("[LGHub] device opened: {} (status=0)", path);
    state.last_path.set(path);
    return std::move(*opened);
  }
  if (base::DEBUG_MODE)
    base::debug_log("[LGHub] open_device: all candidates failed (enum={}, last=0x{:08X})",
                    paths.size(), last_status);
  return nullptr;
}

std::expected<std::unique_ptr<LghubDevice>, DeviceStatus> open_lghub_path(std::string_view path) {
  const platform::DeviceOpen opened = platform::virtual_keyboard().open(path);
  if (opened.status != 0 || !opened.handle) {
    // A handle given with a failure is the system's, not ours to keep.
    if (opened.handle) (void)platform::virtual_keyboard().close(*opened.handle);
    return std::unexpected(opened.status != 0 ? opened.status : platform::kInvalidDevice);
  }
  return std::make_unique<LghubDevice>(*opened.handle);
}

std::vector<std::string> enum_lghub_interfaces() {
  const platform::InterfaceEntries entries =
      platform::virtual_keyboard().interface_entries(kLghubInterfaceClass);
  if (entries.status != 0 && base::DEBUG_MODE)
    base::debug_log("[LGHub] enum: RegOpenKeyExW rc={}", entries.status);
  std::vector<std::string> paths;
  for (const std::string& entry : entries.names)
    if (auto path = lghub_interface_path(entry)) paths.push_back(std::move(*path));
  return paths;
}

std::optional<std::string> lghub_interface_path(std::string_view entry) {
  constexpr std::string_view kListed = "##?#";
  if (entry.size() <= 3 || !entry.starts_with(kListed)) return std::nullopt;
  return "\\??\\" + std::string(entry.substr(kListed.size()));
}

std::vector<std::string> lghub_device_candidates(const std::optional<std::string>& last_path,
                                                 std::span<const std::string> enumerated) {
  std::vector<std::string> all;
  if (last_path) all.push_back(*last_path);
  all.insert(all.end(), enumerated.begin(), enumerated.end());
  for (unsigned node = 1; node <= kRootSystemNodes; ++node)
    all.push_back(fmt::format("\\??\\ROOT#SYSTEM#{:04}#{}", node, kLghubInterfaceClass));
  std::vector<std::string> candidates;
  std::unordered_set<std::string> seen; // upper-cased
  for (std::string& path : all)
    if (seen.insert(ascii_upper_cased(path)).second) candidates.push_back(std::move(path));
  return candidates;
}

Status set_backend(platform::AppShell& shell, std::string_view backend) {
  const EngineContext context = engine_context();
  if (backend == "lghub") {
    if (!probe_lghub(true)) return fail(context.message_text("err.lghub_missing"));
  } else if (backend != "vendor") {
    return fail(context.message_text("err.std_only"));
  }
  return context.change_and_save_settings(shell, [backend](base::AppConfig& config) {
    base::active_profile(config).backend = backend;
  });
}

} // namespace qnvx::input
