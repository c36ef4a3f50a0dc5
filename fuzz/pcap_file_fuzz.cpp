// Capture files: any bytes as a file replayed by the capture (libpcap's formats, any link
// type), every packet it hands over parsed as the receive loop parses it. The file lives in
// memory (a memfd named by its /proc path), so nothing is written to disk.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#include "capture/captured_packet.h"
#include "capture/receive_loop.h"
#include "fuzz_platform.h"
#include "platform/pcap_capture.h"

using namespace qnvx;
using namespace std::chrono_literals;

namespace {

// A replayed file that has handed over its last packet waits for its shutdown, as a live
// capture without traffic would; this thread ends that wait. It lives for the whole run,
// since starting a thread for each input would cost more than reading the input.
class ReplayEnder {
public:
  // Watches `handle` of `source` until release().
  void watch(const platform::ReplaySource& source, platform::CaptureHandle& handle) {
    std::lock_guard lock(mutex_);
    watched_ = {&source, &handle};
    changed_.notify_all();
  }
  // Stops watching; the thread no longer touches the source or the handle when it returns.
  void release() {
    std::unique_lock lock(mutex_);
    watched_ = {};
    changed_.wait(lock, [&] { return !busy_; });
  }

private:
  struct Watched {
    const platform::ReplaySource* source = nullptr;
    platform::CaptureHandle* handle = nullptr;
  };

  void run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return watched_.source != nullptr; })) {
      const Watched watched = watched_;
      busy_ = true;
      lock.unlock();
      const bool drained = watched.source->wait_until_drained(1, 1ms);
      if (drained) watched.handle->shutdown();
      lock.lock();
      busy_ = false;
      if (drained && watched_.source == watched.source) watched_ = {};
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  Watched watched_;
  bool busy_ = false;
  std::jthread thread_{[this](std::stop_token stop) { run(stop); }};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fuzz_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("qnvx-fuzz-pcap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) {
    std::perror("pcap_file: memfd");
    std::abort();
  }
  platform::ReplaySource source("/proc/self/fd/" + std::to_string(fd),
                                platform::ReplayPace::fastest);
  if (auto handle = source.open("tcp and ip")) {
    static ReplayEnder ender;
    ender.watch(source, **handle);
    std::vector<std::uint8_t> buffer(capture::kReceiveBufferBytes);
    while (const auto packet = (*handle)->receive(buffer))
      (void)capture::parse_ipv4_tcp(std::span(buffer).first(packet->size));
    ender.release();
  }
  close(fd);
  return 0;
}
