// A stand-in for WinDivert.dll with the same five calls, for the capture's tests: it hands over
// the batches a test queued, in order, then blocks until it is shut down. Built as a DLL named
// WinDivert.dll in a folder of its own; the test reaches the queue through the fake_divert_*
// calls of the same module.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/win32/divert_api.h"

namespace {

using qnvx::platform::divert::Address;

struct Batch {
  std::vector<std::uint8_t> bytes;
  std::vector<Address> addresses;
};

struct Driver {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> batches;
  bool shut_down = false;
  DWORD open_error = ERROR_SUCCESS;
  std::string filter;
  std::uint64_t flags = 0;
  int layer = -1;
  std::uint64_t queue_length = 0;
  int closes = 0;
};

Driver& driver() {
  static Driver d;
  return d;
}

// Any value but INVALID_HANDLE_VALUE: the fake has one handle at a time.
HANDLE const kHandle = reinterpret_cast<HANDLE>(0x5151);

} // namespace

extern "C" {

__declspec(dllexport) HANDLE
    WinDivertOpen(const char* filter, int layer, std::int16_t, std::uint64_t flags) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  if (d.open_error != ERROR_SUCCESS) {
    SetLastError(d.open_error);
    return INVALID_HANDLE_VALUE;
  }
  d.filter = filter;
  d.layer = layer;
  d.flags = flags;
  d.shut_down = false;
  return kHandle;
}

__declspec(dllexport) BOOL
    WinDivertRecvEx(HANDLE, void* packets, std::uint32_t packets_size, std::uint32_t* received,
                    std::uint64_t, Address* addresses, std::uint32_t* addresses_size, void*) {
  Driver& d = driver();
  std::unique_lock lock(d.mutex);
  d.changed.wait(lock, [&] { return d.shut_down || !d.batches.empty(); });
  if (d.batches.empty()) {
    SetLastError(ERROR_NO_DATA);
    return FALSE;
  }
  Batch batch = std::move(d.batches.front());
  d.batches.pop_front();
  const std::size_t address_bytes = batch.addresses.size() * sizeof(Address);
  if (batch.bytes.size() > packets_size || address_bytes > *addresses_size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(packets, batch.bytes.data(), batch.bytes.size());
  std::memcpy(addresses, batch.addresses.data(), address_bytes);
  *received = static_cast<std::uint32_t>(batch.bytes.size());
  *addresses_size = static_cast<std::uint32_t>(address_bytes);
  return TRUE;
}

__declspec(dllexport) BOOL WinDivertSetParam(HANDLE, int param, std::uint64_t value) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  if (param == qnvx::platform::divert::kParamQueueLength) d.queue_length = value;
  return TRUE;
}

__declspec(dllexport) BOOL WinDivertShutdown(HANDLE, int) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  d.shut_down = true;
  d.changed.notify_all();
  return TRUE;
}

__declspec(dllexport) BOOL WinDivertClose(HANDLE) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  ++d.closes;
  return TRUE;
}

// The test's side.
__declspec(dllexport) void fake_divert_reset() {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  d.batches.clear();
  d.shut_down = false;
  d.open_error = ERROR_SUCCESS;
  d.filter.clear();
  d.flags = d.queue_length = 0;
  d.layer = -1;
  d.closes = 0;
}

__declspec(dllexport) void fake_divert_queue(const std::uint8_t* bytes, std::uint32_t size,
                                             const Address* addresses, std::uint32_t count) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  d.batches.push_back({{bytes, bytes + size}, {addresses, addresses + count}});
  d.changed.notify_all();
}

__declspec(dllexport) void fake_divert_fail_open(DWORD error) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  d.open_error = error;
}

// "filter|layer|flags|queue length|closes"
__declspec(dllexport) void fake_divert_state(char* out, std::uint32_t size) {
  Driver& d = driver();
  std::scoped_lock lock(d.mutex);
  const std::string state = d.filter + "|" + std::to_string(d.layer) + "|" +
                            std::to_string(d.flags) + "|" + std::to_string(d.queue_length) + "|" +
                            std::to_string(d.closes);
  std::snprintf(out, size, "%s", state.c_str());
}
}
