#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

#include "divert_batches.h"
#include "platform/win32/divert_batch.h"
#include "platform/win32/divert_capture.h"

namespace qnvx::platform {
namespace {

using testing::batch_of;
using testing::Bytes;
using testing::ipv6_packet;
using testing::stamped;
using testing::tcp_packet;

// The stand-in library sits in "fake-divert" beside the test program.
std::filesystem::path fake_library_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path() / "fake-divert";
}

// The stand-in's own calls, reached in the same module the source loads.
struct FakeDriver {
  HMODULE module = LoadLibraryW((fake_library_folder() / "WinDivert.dll").c_str());
  template <class Call> Call call(const char* name) const {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  void reset() const { call<void (*)()>("fake_divert_reset")(); }
  void fail_open(DWORD error) const { call<void (*)(DWORD)>("fake_divert_fail_open")(error); }
  void queue(const Bytes& batch, const std::vector<divert::Address>& addresses) const {
    call<void (*)(const std::uint8_t*, std::uint32_t, const divert::Address*, std::uint32_t)>(
        "fake_divert_queue")(batch.data(), static_cast<std::uint32_t>(batch.size()),
                             addresses.data(), static_cast<std::uint32_t>(addresses.size()));
  }
  std::string state() const {
    char text[512] = {};
    call<void (*)(char*, std::uint32_t)>("fake_divert_state")(text, sizeof text);
    return text;
  }
};

class DivertCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(fake.module, nullptr) << "no stand-in library in " << fake_library_folder();
    fake.reset();
  }
  std::unique_ptr<CaptureHandle> open() {
    auto handle = source.open("tcp and ip");
    EXPECT_TRUE(handle) << (handle ? "" : os_error_form(handle.error()));
    return handle ? std::move(*handle) : nullptr;
  }
  FakeDriver fake;
  DivertSource source{fake_library_folder()};
};

TEST_F(DivertCaptureTest, OpensASniffingReceiveOnlyHandleAtTheNetworkLayer) {
  auto handle = open();
  ASSERT_TRUE(handle);
  ASSERT_TRUE(handle->set_param(CaptureParam::queue_length, 16384));
  EXPECT_EQ(fake.state(), "tcp and ip|0|5|16384|0");
  handle.reset();
  EXPECT_EQ(fake.state(), "tcp and ip|0|5|16384|1"); // closed with the handle
}

TEST_F(DivertCaptureTest, HandsOverTheIpv4PacketsOfEachBatchInOrderWithLaterTimesLater) {
  const Bytes a = tcp_packet(10, 0xA1), b = tcp_packet(1400, 0xB2), c = tcp_packet(0, 0xC3);
  fake.queue(batch_of({a, ipv6_packet(8), b}), stamped({100, 200, 300}));
  fake.queue(c, stamped({400}));
  auto handle = open();
  ASSERT_TRUE(handle);
  std::vector<std::uint8_t> buffer(divert::kMaxPacketSize);
  std::optional<std::chrono::nanoseconds> previous;
  for (const Bytes* expected : {&a, &b, &c}) {
    auto packet = handle->receive(buffer);
    ASSERT_TRUE(packet) << os_error_form(packet.error());
    ASSERT_EQ(packet->size, expected->size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + packet->size), *expected);
    ASSERT_TRUE(packet->captured_at);
    if (previous) {
      EXPECT_GT(*packet->captured_at, *previous);
    }
    previous = packet->captured_at;
  }
}

TEST_F(DivertCaptureTest, SkipsAPacketLargerThanTheBuffer) {
  const Bytes small = tcp_packet(4, 1), large = tcp_packet(600, 2), last = tcp_packet(8, 3);
  fake.queue(batch_of({small, large, last}), stamped({1, 2, 3}));
  auto handle = open();
  ASSERT_TRUE(handle);
  std::vector<std::uint8_t> buffer(100);
  for (const Bytes* expected : {&small, &last}) {
    auto packet = handle->receive(buffer);
    ASSERT_TRUE(packet) << os_error_form(packet.error());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + packet->size), *expected);
  }
}

TEST_F(DivertCaptureTest, AShutdownEndsABlockedReceiveAndEveryLaterOne) {
  auto handle = open();
  ASSERT_TRUE(handle);
  std::vector<std::uint8_t> buffer(divert::kMaxPacketSize);
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    handle->shutdown();
  });
  auto blocked = handle->receive(buffer);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, win_error::no_data);
  EXPECT_EQ(blocked.error().text, "capture shut down");
  // Packets of a batch that came meanwhile are not handed over after the shutdown.
  fake.queue(tcp_packet(1, 1), stamped({1}));
  auto later = handle->receive(buffer);
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().code, win_error::no_data);
}

TEST_F(DivertCaptureTest, AFailedOpenCarriesTheDriversErrorCode) {
  for (DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{577}, DWORD{ERROR_SERVICE_DISABLED}}) {
    SCOPED_TRACE(code);
    fake.fail_open(code);
    auto handle = source.open("tcp and ip");
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().code, code);
    EXPECT_FALSE(handle.error().text.empty());
  }
}

TEST(DivertSource, WithoutTheLibraryFailsSayingWhereItLooked) {
  const auto folder = std::filesystem::temp_directory_path() / "qnvx-no-divert-here";
  auto opened = DivertSource(folder).open("tcp and ip");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, ERROR_MOD_NOT_FOUND);
  EXPECT_NE(opened.error().text.find("WinDivert.dll"), std::string::npos) << opened.error().text;
  EXPECT_NE(opened.error().text.find("qnvx-no-divert-here"), std::string::npos)
      << opened.error().text;
}

// A library of that name that is not WinDivert's: a system library copied under its name.
TEST(DivertSource, ALibraryWithoutTheCallsFailsNamingTheFirstMissing) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  const auto folder = std::filesystem::temp_directory_path() /
                      ("qnvx-divert-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(std::wstring(system, length)) / "version.dll",
                             folder / "WinDivert.dll",
                             std::filesystem::copy_options::overwrite_existing);
  auto opened = DivertSource(folder).open("tcp and ip");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored); // given back by the failed load
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, ERROR_PROC_NOT_FOUND);
  EXPECT_NE(opened.error().text.find("lacks WinDivertOpen"), std::string::npos)
      << opened.error().text;
  EXPECT_FALSE(ignored) << ignored.message();
}

} // namespace
} // namespace qnvx::platform
