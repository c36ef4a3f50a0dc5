#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/settings_files.h"
#include "debug_mode.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "fresh_key_output.h"
#include "input/input_workers.h"
#include "input/key_output.h"
#include "input/lghub_output.h"
#include "log_tail.h"
#include "platform/headless_shell.h"
#include "run_command.h"

namespace qnvx::input {
namespace {

using namespace std::chrono_literals;
using platform::DeviceStatus;
using platform::KeyboardReport;
using Usages = std::vector<std::uint8_t>;

constexpr DeviceStatus kRejected = 0xC0000001;
const std::string kPath = "\\??\\HID#VID_046D&PID_C232#1&{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}";
const std::string kEntry = "##?#HID#VID_046D&PID_C232#1&{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}";

// A G HUB virtual keyboard listed and in place behind the fake platform.
struct GHub {
  testing::FakePlatform fake;
  testing::FreshKeyOutput fresh;
  platform::FakeVirtualKeyboard& device = fake.virtual_keyboard;

  explicit GHub(bool present = true) {
    if (!present) return;
    device.set_entries({kEntry});
    device.add_device(kPath);
  }
  // The usages of every report the device took, in order.
  std::vector<Usages> usages_sent() const {
    std::vector<Usages> sent;
    for (const auto& report : device.reports()) {
      Usages usages;
      for (std::size_t at = 2; at < report.bytes.size(); ++at)
        if (report.bytes[at] != 0) usages.push_back(report.bytes[at]);
      sent.push_back(usages);
    }
    return sent;
  }
  Usages held() const { return lghub_state().held_keys.get(); }
};

TEST(LghubOutput, AReportStatesEveryHeldKeyInPressOrder) {
  GHub hub;
  send_key("Q", true, true);
  send_key("W", true, true);
  send_key("Q", false, true);
  EXPECT_EQ(hub.usages_sent(), (std::vector<Usages>{{0x14}, {0x14, 0x1A}, {0x1A}}));
  // A key already held sends the same report again, without a second entry.
  send_key("W", true, true);
  EXPECT_EQ(hub.usages_sent().back(), Usages{0x1A});
  EXPECT_EQ(hub.held(), Usages{0x1A});
  EXPECT_TRUE(hub.fake.key_output.sent().empty()) << "nothing went the system's way";
  for (const auto& report : hub.device.reports()) {
    EXPECT_EQ(report.bytes[0], 0) << "no modifier bits from held keys";
    EXPECT_EQ(report.bytes[1], 0);
  }
}

TEST(LghubOutput, ASeventhHeldKeyIsKeptButSentOnlyOnceAPlaceIsFree) {
  GHub hub;
  for (std::uint8_t usage : {0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18})
    ASSERT_TRUE(lghub_key(usage, true));
  EXPECT_EQ(hub.held(), (Usages{0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18}));
  EXPECT_EQ(hub.usages_sent().back(), (Usages{0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C}));
  ASSERT_TRUE(lghub_key(0x14, false));
  EXPECT_EQ(hub.usages_sent().back(), (Usages{0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18}));
}

TEST(LghubOutput, ARawReportAddsItsCombinationToTheHeldKeysAndLeavesThemHeld) {
  GHub hub;
  ASSERT_TRUE(lghub_key(0x14, true));
  const std::uint8_t v[] = {0x19};
  ASSERT_TRUE(lghub_report_raw(0x01, v));
  EXPECT_EQ(hub.device.reports().back().bytes, (KeyboardReport{0x01, 0, 0x14, 0x19, 0, 0, 0, 0}));
  EXPECT_EQ(hub.held(), Usages{0x14});
  // Held usages and the combination each count once, zeros not at all.
  const std::uint8_t again[] = {0x14, 0, 0x19, 0x19};
  ASSERT_TRUE(lghub_report_raw(0x02, again));
  EXPECT_EQ(hub.device.reports().back().bytes, (KeyboardReport{0x02, 0, 0x14, 0x19, 0, 0, 0, 0}));
}

TEST(LghubOutput, FiveFailedReportsInARowOpenTheBreakerForGood) {
  GHub hub;
  hub.device.script_reports(std::vector<DeviceStatus>(5, kRejected));
  for (int failure = 1; failure <= 5; ++failure)
    EXPECT_FALSE(lghub_key(0x14, true)) << failure;
  ASSERT_EQ(hub.device.reports().size(), 5u);
  EXPECT_FALSE(lghub_key(0x14, false));
  EXPECT_TRUE(probe_lghub(true)) << "the device is there";
  EXPECT_FALSE(lghub_key(0x14, false)) << "but the probe does not close the breaker";
  EXPECT_EQ(hub.device.reports().size(), 5u);
  // The system's injection takes over.
  send_key("Q", true, true);
  EXPECT_EQ(hub.fake.key_output.sent().size(), 1u);
}

TEST(LghubOutput, ASuccessBeforeTheFifthFailureStartsTheCountAgain) {
  GHub hub;
  std::vector<DeviceStatus> statuses(4, kRejected);
  statuses.push_back(0);
  statuses.insert(statuses.end(), 4, kRejected);
  hub.device.script_reports(statuses);
  std::vector<bool> accepted;
  for (std::size_t report = 0; report < statuses.size() + 1; ++report)
    accepted.push_back(lghub_key(0x14, true));
  EXPECT_EQ(accepted, (std::vector<bool>{false, false, false, false, true, false, false, false,
                                         false, true}));
}

TEST(LghubOutput, AFailedReportLeavesTheDeviceBehindTheHeldKeysUntilTheNextSuccess) {
  GHub hub;
  hub.device.script_reports({kRejected});
  EXPECT_FALSE(lghub_key(0x14, true));
  EXPECT_EQ(hub.held(), Usages{0x14});
  EXPECT_TRUE(lghub_key(0x1A, true));
  EXPECT_EQ(hub.usages_sent().back(), (Usages{0x14, 0x1A}));
}

// Mend: a handle dropped after a failed report is closed once no report uses it.
TEST(LghubOutput, AlternatingFailuresCloseEveryDroppedHandle) {
  GHub hub;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    hub.device.script_reports({kRejected});
    EXPECT_FALSE(lghub_key(0x14, true));
    EXPECT_EQ(hub.device.open_handles(), 0u) << "the failed handle is closed";
    EXPECT_TRUE(lghub_key(0x14, true)) << "and a new one opened";
    EXPECT_EQ(hub.device.open_handles(), 1u);
  }
  EXPECT_EQ(hub.device.closes().size(), 3u);
}

TEST(LghubOutput, AHandleDroppedWhileAnotherReportUsesItIsClosedWhenThatReportEnds) {
  GHub hub;
  ASSERT_TRUE(lghub_key(0x14, true));
  const platform::DeviceHandle first = hub.device.reports().back().handle;
  hub.device.hold_next_report();
  std::jthread worker([] { EXPECT_TRUE(lghub_key(0x1A, true)); });
  ASSERT_TRUE(hub.device.wait_for_held_report());
  hub.device.script_reports({kRejected});
  EXPECT_FALSE(lghub_key(0x08, true));
  EXPECT_TRUE(hub.device.closes().empty()) << "still in use by the held report";
  hub.device.release_held_report();
  worker.join();
  EXPECT_EQ(hub.device.closes(), std::vector<platform::DeviceHandle>{first});
  for (const auto& report : hub.device.reports())
    EXPECT_NE(report.status, platform::kInvalidDevice) << "no report on a closed handle";
}

// Mend: a successful probe clears the failed-open mark.
TEST(LghubOutput, ADeviceThatAppearsAfterAFailedOpenIsUsedOnceAProbeFindsIt) {
  GHub hub(false);
  EXPECT_FALSE(lghub_key(0x14, true));
  const std::size_t tried = hub.device.opens().size();
  EXPECT_EQ(tried, 255u) << "every ROOT#SYSTEM node";
  hub.device.set_entries({kEntry});
  hub.device.add_device(kPath);
  EXPECT_FALSE(lghub_key(0x14, true)) << "no further open after the failed one";
  EXPECT_EQ(hub.device.opens().size(), tried);
  EXPECT_TRUE(hub.device.reports().empty());
  ASSERT_TRUE(probe_lghub(true));
  EXPECT_TRUE(lghub_key(0x14, true));
  EXPECT_EQ(hub.device.reports().back().path, kPath);
}

TEST(LghubOutput, TheProbesResultIsRememberedFor3999Milliseconds) {
  GHub hub;
  ASSERT_TRUE(probe_lghub(true));
  hub.device.remove_device(kPath);
  const std::size_t opens = hub.device.opens().size();
  hub.fake.clock.advance(3999ms);
  EXPECT_TRUE(probe_lghub(false));
  EXPECT_EQ(hub.device.opens().size(), opens) << "remembered, nothing asked";
  hub.fake.clock.set_wall_ms(hub.fake.clock.wall_ms() - 60'000);
  EXPECT_TRUE(probe_lghub(false)) << "a clock gone back counts as no time";
  hub.fake.clock.set_wall_ms(hub.fake.clock.wall_ms() + 60'000 + 1);
  EXPECT_FALSE(probe_lghub(false)) << "4000 ms: probed again";
  EXPECT_GT(hub.device.opens().size(), opens);
  hub.device.add_device(kPath);
  EXPECT_FALSE(probe_lghub(false)) << "the unusable result is remembered too";
  EXPECT_TRUE(probe_lghub(true)) << "but not by a forced probe";
  EXPECT_EQ(hub.device.open_handles(), 0u) << "the probe closes what it opened";
}

TEST(LghubOutput, TheProbeSendsNoZeroReportWhileKeysAreHeldOrOnceTheChannelIsProven) {
  {
    GHub hub;
    ASSERT_TRUE(lghub_key(0x14, true));
    ASSERT_TRUE(probe_lghub(true));
    EXPECT_EQ(hub.device.reports().size(), 1u) << "the held Q stays down";
  }
  GHub hub;
  ASSERT_TRUE(probe_lghub(true));
  ASSERT_EQ(hub.device.reports().size(), 1u);
  EXPECT_EQ(hub.device.reports().back().bytes, KeyboardReport{});
  ASSERT_TRUE(probe_lghub(true));
  EXPECT_EQ(hub.device.reports().size(), 1u) << "proven: no second zero report";
}

TEST(LghubOutput, TheProbeSkipsANodeThatOpensButRejectsItsReport) {
  GHub hub;
  const std::string broken = "\\??\\HID#BROKEN#{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}";
  hub.device.set_entries({"##?#HID#BROKEN#{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}", kEntry});
  hub.device.add_device(broken, kRejected);
  ASSERT_TRUE(probe_lghub(true));
  const auto reports = hub.device.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].path, broken);
  EXPECT_EQ(reports[1].path, kPath);
  EXPECT_EQ(hub.device.open_handles(), 0u);
  EXPECT_EQ(lghub_state().last_path.get(), kPath);
  // The remembered path is tried first; once gone, the probe falls through the listed paths
  // and the ROOT#SYSTEM nodes.
  hub.device.remove_device(kPath);
  hub.device.remove_device(broken);
  const std::size_t before = hub.device.opens().size();
  EXPECT_FALSE(probe_lghub(true));
  const auto opens = hub.device.opens();
  ASSERT_EQ(opens.size() - before, 2u + 255u) << "the remembered path is listed too";
  EXPECT_EQ(opens[before], kPath);
  EXPECT_EQ(opens[before + 1], broken);
  EXPECT_EQ(opens.back(), "\\??\\ROOT#SYSTEM#0255#{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}");
}

TEST(LghubOutput, CandidatesAreTheRememberedListedAndRootSystemPathsEachOnce) {
  struct Entry {
    std::string entry;
    std::optional<std::string> path;
  };
  const Entry entries[] = {{"##?#HID#A", "\\??\\HID#A"},
                           {"##?#", "\\??\\"},
                           {"#?#HID#A", std::nullopt},
                           {"HID#A", std::nullopt},
                           {"", std::nullopt}};
  for (const Entry& e : entries)
    EXPECT_EQ(lghub_interface_path(e.entry), e.path) << e.entry;

  const std::string root1 = "\\??\\root#system#0001#{1abc05c0-c378-41b9-9cef-df1aba82b015}";
  const std::vector<std::string> listed = {"\\??\\hid#a", "\\??\\HID#B", root1};
  const auto candidates = lghub_device_candidates(std::string("\\??\\HID#A"), listed);
  ASSERT_EQ(candidates.size(), 1u + 1 + 255);
  EXPECT_EQ(candidates[0], "\\??\\HID#A");
  EXPECT_EQ(candidates[1], "\\??\\HID#B") << "a listed path in other case is the same path";
  EXPECT_EQ(candidates[2], root1) << "the first of a kind is kept";
  EXPECT_EQ(candidates[3], "\\??\\ROOT#SYSTEM#0002#{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}");
  EXPECT_EQ(candidates.back(), "\\??\\ROOT#SYSTEM#0255#{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}");

  const auto bare = lghub_device_candidates(std::nullopt, {});
  ASSERT_EQ(bare.size(), 255u);
  EXPECT_EQ(bare.front(), "\\??\\ROOT#SYSTEM#0001#{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}");
}

TEST(LghubOutput, TheDeviceIsListedUnderItsInterfaceClass) {
  GHub hub;
  EXPECT_EQ(enum_lghub_interfaces(), std::vector<std::string>{kPath});
  EXPECT_EQ(hub.device.asked_classes(),
            std::vector<std::string>{"{1ABC05C0-C378-41B9-9CEF-DF1ABA82B015}"});
}

TEST(LghubOutput, KeysWithoutAUsageAreNeverSentThroughTheDevice) {
  for (const char* name : {"Alt", "Control", "Shift", "Meta", "CapsLock", "Delete", "Insert",
                           "UpArrow", "LeftArrow", "Home", "PageDown", "NumLock", "Pause"})
    EXPECT_EQ(lghub_usage_of(*parse_key_name(name)), std::nullopt) << name;
  for (KeyIndex index : {1u, 5u, 25u, 31u, 76u, 88u, 104u, 105u})
    EXPECT_EQ(lghub_usage_of(index), std::nullopt) << index;
  struct Usage {
    const char* name;
    std::uint8_t usage;
  };
  for (auto [name, usage] : {Usage{"A", 0x04},
                             {"1", 0x1E},
                             {"Enter", 0x28},
                             {"Escape", 0x29},
                             {"Backspace", 0x2A},
                             {"Tab", 0x2B},
                             {"Space", 0x2C},
                             {"F1", 0x3A},
                             {"F12", 0x45},
                             {"KpDivide", 0x54},
                             {"Kp1", 0x59},
                             {"Kp0", 0x62},
                             {"KpDelete", 0x63},
                             {"Z", 0x1D},
                             {"/", 0x38}})
    EXPECT_EQ(lghub_usage_of(*parse_key_name(name)), usage) << name;
  std::set<std::uint8_t> usages;
  for (KeyIndex index = 0; index < kKeyIndexCount; ++index)
    if (auto usage = lghub_usage_of(index)) usages.insert(*usage);
  EXPECT_EQ(usages.size(), 106u - 27) << "every other key has a usage of its own";
}

// The command set_backend against the settings of a data folder of its own.
struct BackendScene {
  std::vector<std::string> events;
  testing::FakePlatform fake;
  testing::FreshAppState fresh;
  testing::FreshKeyOutput output;
  platform::HeadlessShell shell{{{}, [this](std::string_view e, std::string_view) -> Status {
                                   events.emplace_back(e);
                                   return {};
                                 }}};
  web_host::Reply set(std::string_view backend) {
    return testing::run_command("set_backend", web_host::Json{{"backend", backend}}, shell);
  }
};

TEST(SetBackend, AcceptsLghubOnlyWithADeviceAndVendorAlwaysAndSavesTheActiveProfile) {
  BackendScene scene;
  app::change_settings([](base::AppConfig& c) {
    c.profiles.push_back(c.profiles[0]);
    c.active_profile = 7; // past the end: the last profile
  });
  const std::uint64_t generation = app::app_state().config_generation;
  EXPECT_EQ(scene.set("lghub"), std::unexpected(app::i18n_text("err.lghub_missing")));
  EXPECT_EQ(scene.set("LGHUB"), std::unexpected(app::i18n_text("err.std_only")));
  EXPECT_EQ(scene.set(""), std::unexpected(app::i18n_text("err.std_only")));
  EXPECT_TRUE(scene.events.empty());
  EXPECT_EQ(app::app_state().config_generation, generation) << "a refusal changes nothing";

  scene.fake.virtual_keyboard.set_entries({kEntry});
  scene.fake.virtual_keyboard.add_device(kPath);
  EXPECT_EQ(scene.set("lghub"), web_host::ReplyValue(web_host::Json()));
  EXPECT_EQ(scene.events, std::vector<std::string>{"config-changed"});
  EXPECT_EQ(app::app_state().config_generation, generation + 1);
  base::AppConfig saved = app::load_config();
  EXPECT_EQ(saved.profiles[1].backend, "lghub");
  EXPECT_EQ(saved.profiles[0].backend, "vendor") << "only the active profile";

  EXPECT_EQ(scene.set("vendor"), web_host::ReplyValue(web_host::Json()));
  EXPECT_EQ(app::load_config().profiles[1].backend, "vendor");
  EXPECT_EQ(scene.events.size(), 2u);
}

TEST(FallbackBackend, ProbesOncePerLghubProfileAndSwitchesThemToVendorWithoutADevice) {
  testing::FakePlatform fake;
  testing::FreshKeyOutput output;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  testing::LogTail log = testing::LogTail::beside_executable(fake);
  base::AppConfig config = base::default_app_config();
  config.profiles.clear();
  for (auto [name, backend] :
       {std::pair{"A", "lghub"}, {"B", "vendor"}, {"C", "lghub"}, {"D", "Lghub"}})
    config.profiles.push_back({.name = name, .keys = {}, .backend = backend, .sequences = {}});
  testing::DebugModeOn debug;
  const std::size_t opens = fake.virtual_keyboard.opens().size();
  fallback_backend(config);
  EXPECT_EQ(config.profiles[0].backend, "vendor");
  EXPECT_EQ(config.profiles[1].backend, "vendor");
  EXPECT_EQ(config.profiles[2].backend, "vendor");
  EXPECT_EQ(config.profiles[3].backend, "Lghub") << "only the exact word";
  EXPECT_EQ(fake.virtual_keyboard.opens().size() - opens, 2u * 255) << "one forced probe each";
  const std::string lines = log.read();
  EXPECT_NE(lines.find("[CFG] profile 'A' has backend=lghub but driver unavailable -> fallback to "
                       "vendor"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[CFG] profile 'C' has backend=lghub"), std::string::npos);
  EXPECT_EQ(lines.find("profile 'B'"), std::string::npos);

  fake.virtual_keyboard.set_entries({kEntry});
  fake.virtual_keyboard.add_device(kPath);
  config.profiles[0].backend = "lghub";
  fallback_backend(config);
  EXPECT_EQ(config.profiles[0].backend, "lghub") << "the device answers";
}

} // namespace
} // namespace qnvx::input
