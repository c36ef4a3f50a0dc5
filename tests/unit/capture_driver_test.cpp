#include <algorithm>
#include <future>
#include <latch>

#include <gtest/gtest.h>

#include "base/sha256.h"
#include "capture/capture_driver.h"
#include "capture/driver_download.h"
#include "fake_platform.h"
#include "https_server.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using platform::DriverError;
using platform::FakeDriverService;
using testing::FakePlatform;
using Calls = std::vector<std::string>;
using Opens = std::vector<std::optional<DriverError>>;

// Runs `work` on another thread, moving the manual clock past every sleep it takes.
template <typename F> auto on_the_clock(platform::ManualClock& clock, F work) {
  auto done = std::async(std::launch::async, work);
  while (done.wait_for(0s) != std::future_status::ready)
    clock.run_to_next_wake(20ms);
  return done.get();
}

class CaptureDriverTest : public ::testing::Test {
protected:
  FakePlatform fake;
  std::filesystem::path driver = fake.paths.exe.parent_path() / "WinDivert64.sys";

  void SetUp() override { std::filesystem::create_directories(driver.parent_path()); }
  void TearDown() override { set_driver_download_settings({}); }
  void place_driver() { std::ofstream(driver) << "driver"; }
  long opens() const { return fake.packet_source.opens(); }
};

TEST_F(CaptureDriverTest, OpenErrorsAreExplainedByCode) {
  struct Case {
    DriverError error;
    const char* text;
  };
  const Case cases[] = {
      {{2, "not found"}, "WinDivert64.sys was not found (Windows error 2: not found (os error 2))"},
      {{577, "bad hash"},
       "the WinDivert driver signature is invalid (Windows error 577: bad hash (os error 577))"},
      {{1753, "no bfe"},
       "the Windows Base Filtering Engine service is unavailable (Windows "
       "error 1753: no bfe (os error 1753))"},
      {{9999, "odd"}, "WinDivert could not be opened (Windows error 9999: odd (os error 9999))"},
      {{std::nullopt, "broken pipe"}, "WinDivert could not be opened: broken pipe"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe_open_error(c.error), c.text);
}

TEST_F(CaptureDriverTest, HealthFollowsTheCodeOfTheFailedOpen) {
  place_driver();
  struct Case {
    std::optional<DriverError> open;
    HealthStatus status;
  };
  const Case cases[] = {
      {std::nullopt, HealthStatus::ok},
      {DriverError{2, ""}, HealthStatus::fixable},
      {DriverError{3, ""}, HealthStatus::fixable},
      {DriverError{577, ""}, HealthStatus::fixable},
      {DriverError{1058, ""}, HealthStatus::fixable},
      {DriverError{5, ""}, HealthStatus::blocked},
      {DriverError{1450, ""}, HealthStatus::blocked},
      {DriverError{std::nullopt, "io"}, HealthStatus::blocked},
  };
  for (const auto& c : cases) {
    fake.packet_source.script_opens({c.open});
    const CaptureHealth health = capture_health();
    EXPECT_EQ(health, (CaptureHealth{c.status, c.open ? c.open->code : std::nullopt}))
        << health_status_name(c.status);
  }
  // A probe reads nothing, so it sets no queue length either.
  EXPECT_EQ(fake.packet_source.calls()[1], "close") << "the probe handle is closed at once";
}

TEST_F(CaptureDriverTest, AMissingDriverFileIsReportedWithoutOpening) {
  EXPECT_EQ(capture_health(), (CaptureHealth{HealthStatus::file_missing, 2}));
  EXPECT_EQ(opens(), 0);
  // Where capture needs no driver file, only the open counts.
  fake.driver_service.set({.applicable = false});
  EXPECT_EQ(capture_health(), (CaptureHealth{HealthStatus::ok, std::nullopt}));
  EXPECT_EQ(opens(), 1);
}

TEST_F(CaptureDriverTest, TheServiceIsDeletedUnlessKeptThenCreatedAndStarted) {
  place_driver();
  const std::string create = "create WinDivert WinDivert " + driver.string();
  struct Case {
    const char* name;
    FakeDriverService::Script script;
    std::optional<std::string> keep;
    Calls calls;
    std::string error; // empty: success
  };
  const Case cases[] = {
      {"existing service",
       {.service_exists = true},
       std::nullopt,
       {"open_manager", "open WinDivert", "stop", "remove", create, "start"},
       ""},
      {"no service yet", {}, std::nullopt, {"open_manager", "open WinDivert", create, "start"}, ""},
      {"kept and existing",
       {.service_exists = true},
       "1",
       {"open_manager", create},
       "CreateService failed (driver file may be blocked)"},
      {"kept, not existing", {}, "", {"open_manager", create, "start"}, ""},
      {"a value that is not Unicode keeps nothing",
       {.service_exists = true},
       "\xff",
       {"open_manager", "open WinDivert", "stop", "remove", create, "start"},
       ""},
      {"marked for deletion",
       {.service_exists = true, .remove_fails = true},
       std::nullopt,
       {"open_manager", "open WinDivert", "stop", "remove", create},
       "CreateService failed (driver file may be blocked)"},
      {"manager refused",
       {.manager_refused = true},
       std::nullopt,
       {"open_manager"},
       "OpenSCManager failed (admin required)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform local;
    std::filesystem::create_directories(local.paths.exe.parent_path());
    local.paths.exe = fake.paths.exe;
    local.driver_service.set(c.script);
    if (c.keep) local.env.set("QNVX_KEEP_SVC", *c.keep);
    const Status rebuilt = on_the_clock(local.clock, [] { return rebuild_driver_service(); });
    EXPECT_EQ(rebuilt ? "" : rebuilt.error(), c.error);
    EXPECT_EQ(local.driver_service.calls(), c.calls);
    const bool stopped = std::ranges::count(c.calls, std::string("stop")) > 0;
    EXPECT_EQ(local.clock.sleeps(), stopped ? std::vector<std::chrono::nanoseconds>{300ms}
                                            : std::vector<std::chrono::nanoseconds>{});
  }
  fake.driver_service.set({.applicable = false});
  EXPECT_EQ(rebuild_driver_service().error(),
            "driver service rebuild is not applicable on this platform (capture needs no "
            "driver service here)");
}

TEST_F(CaptureDriverTest, RepairRebuildsTheServiceByTheCodeOfTheProbe) {
  place_driver();
  const DriverError missing{2, "gone"}, path{3, "path"}, denied{5, "denied"}, hash{577, "hash"};
  struct Case {
    const char* name;
    Opens opens;
    FakeDriverService::Script script;
    std::string error;
    long opens_made;
  };
  const Case cases[] = {
      {"opens at once", {std::nullopt}, {}, "", 1},
      {"rebuilt for code 2", {missing, std::nullopt}, {}, "", 2},
      {"rebuilt for code 3 but still failing",
       {path, path},
       {},
       "service rebuilt but driver still "
       "fails to open",
       2},
      {"rebuild refused for code 1058",
       {DriverError{1058, ""}},
       {.manager_refused = true},
       "OpenSCManager failed (admin required)",
       1},
      {"best effort for code 577", {hash, std::nullopt}, {}, "", 2},
      {"best effort for code 5 that does not help",
       {denied, denied},
       {},
       "administrator privileges are required (Windows error 5: denied (os error 5))",
       2},
      {"best effort refused",
       {denied},
       {.manager_refused = true},
       "administrator privileges are required (Windows error 5: denied (os error 5))",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform local;
    local.paths.exe = fake.paths.exe;
    local.packet_source.script_opens(c.opens);
    local.driver_service.set(c.script);
    const Status repaired = repair_capture_driver();
    EXPECT_EQ(repaired ? "" : repaired.error(), c.error);
    EXPECT_EQ(local.packet_source.opens(), c.opens_made);
  }
}

// The download host fixture: two hosts under one loopback HTTPS server, each serving the
// driver path with the body a case gives it.
class DriverDownloadTest : public CaptureDriverTest {
protected:
  std::filesystem::path ca = fake.dir / "ca.pem";
  const std::string good = std::string(10'000, 'D');

  std::unique_ptr<testing::HttpsServer> serve(std::optional<std::string> first,
                                              std::optional<std::string> second) {
    std::map<std::string, std::string> routes;
    if (first) routes["/one/static/WinDivert64.sys"] = *first;
    if (second) routes["/two/static/WinDivert64.sys"] = *second;
    auto server = std::make_unique<testing::HttpsServer>(routes, ca);
    set_driver_download_settings(
        {{server->base() + "/one", server->base() + "/two"}, base::sha256_hex(good), ca});
    return server;
  }
};

TEST_F(DriverDownloadTest, ASmallFileIsRefusedAndTheNextHostGivesTheDriver) {
  auto server = serve(std::string(9'999, 'D'), good);
  ASSERT_TRUE(repair_capture_driver()) << "the probe after the download opens";
  EXPECT_EQ(testing::read_file(driver), good) << "exactly 10,000 bytes are enough";
  EXPECT_EQ(server->requests(), 2);
  EXPECT_FALSE(std::filesystem::exists(driver.string() + ".tmp"));
  EXPECT_EQ(opens(), 1);
}

TEST_F(DriverDownloadTest, AFileOfTheWrongHashIsNeverInstalled) {
  auto server = serve(std::string(20'000, 'X'), std::nullopt);
  const Status repaired = repair_capture_driver();
  ASSERT_FALSE(repaired);
  const std::string one = server->base() + "/one/static/WinDivert64.sys";
  const std::string two = server->base() + "/two/static/WinDivert64.sys";
  EXPECT_EQ(repaired.error(), "download failed on all 2 sources: " + one +
                                  ": downloaded file does not match the pinned SHA-256 (got " +
                                  base::sha256_hex(std::string(20'000, 'X')) + "), refused | " +
                                  two + ": download failed: The requested URL returned error: 404");
  EXPECT_FALSE(std::filesystem::exists(driver));
  EXPECT_EQ(opens(), 0) << "no probe after a failed download";
}

TEST_F(DriverDownloadTest, TheHostMustProveItselfAndTheSettingsMustBeSet) {
  auto server = serve(good, good);
  auto settings = driver_download_settings();
  settings.ca_file.reset(); // the system's roots do not know the test's certificate
  set_driver_download_settings(settings);
  const Status untrusted = repair_capture_driver();
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("/one/static/WinDivert64.sys: download failed: SSL"),
            std::string::npos)
      << untrusted.error();
  EXPECT_FALSE(std::filesystem::exists(driver));

  for (DriverDownloadSettings unset :
       {DriverDownloadSettings{}, DriverDownloadSettings{{server->base()}, "", ca},
        DriverDownloadSettings{{server->base()}, "abc", ca}}) {
    set_driver_download_settings(unset);
    EXPECT_EQ(repair_capture_driver().error(),
              "driver download is not configured: set the download hosts and the driver file's "
              "SHA-256 (64 hex digits)");
  }
}

// Repairs run one at a time: the one that waited finds the file in place and downloads
// nothing, so no two downloads share the temporary file.
TEST_F(DriverDownloadTest, TwoRepairsAtOnceDownloadTheDriverOnce) {
  auto server = serve(good, good);
  std::latch ready(2);
  const auto repair = [&] {
    ready.arrive_and_wait();
    return repair_capture_driver();
  };
  auto first = std::async(std::launch::async, repair);
  auto second = std::async(std::launch::async, repair);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(testing::read_file(driver), good);
  EXPECT_EQ(server->requests(), 1);
  EXPECT_FALSE(std::filesystem::exists(driver.string() + ".tmp"));
}

TEST_F(DriverDownloadTest, AFailedWriteEndsTheRepair) {
  auto server = serve(good, good);
  fake.paths.exe = fake.dir / "missing" / "dps_quenvar";
  const Status repaired = repair_capture_driver();
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error(), "write driver failed: No such file or directory (os error 2)");
  EXPECT_EQ(server->requests(), 1);
}

} // namespace
} // namespace qnvx::capture
