#include "platform/linux/pcap_source.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <pcap/pcap.h>

#include "platform/pcap_capture.h"
#include "platform/services.h"

namespace qnvx::platform {
namespace {

struct RingSize {
  int snap_length;
  int buffer_bytes;
};
// The snap length is larger than any IPv4 packet with the largest link header, so nothing is
// cut short: merged (GRO) segments of 64 KiB arrive whole. Without immediate mode libpcap
// takes the kernel's block ring (TPACKET_V3), where packets are packed by their real size,
// about 1,600 bytes for a full-sized game packet: 32 MiB holds some 20,000 of them while the
// receive loop is busy, more than the 16,384 of the handle's queue length. All of it stays
// resident. Immediate mode would give one 256 KiB slot to every packet, 256 slots in all, and
// a burst of traffic would be dropped.
constexpr RingSize kCaptureRing{262'144, 32 << 20};
// A probe reads no packet.
constexpr RingSize kProbeRing{256, 64 << 10};
// The kernel hands a block over when it is full or after this long; packets carry the
// kernel's own stamps, so the wait costs the meter this delay and the latency nothing.
constexpr int kBlockTimeoutMs = 20;

struct StatusCode {
  int status;
  std::uint32_t code;
};
constexpr StatusCode kStatusCodes[] = {
    {PCAP_ERROR_PERM_DENIED, win_error::access_denied},
    {PCAP_ERROR_PROMISC_PERM_DENIED, win_error::access_denied},
    {PCAP_ERROR_NO_SUCH_DEVICE, win_error::device_not_connected},
    {PCAP_ERROR_IFACE_NOT_UP, win_error::not_ready},
};

bool mentions(const std::string& text, int error_number) {
  return text.find(std::strerror(error_number)) != std::string::npos;
}

} // namespace

DriverError pcap_open_error(int status, const std::string& text, const std::string& executable) {
  std::uint32_t code = win_error::gen_failure;
  for (auto [s, c] : kStatusCodes)
    if (s == status) code = c;
  // libpcap reports a refused socket as a plain error with the system's text.
  if (code == win_error::gen_failure && (mentions(text, EPERM) || mentions(text, EACCES)))
    code = win_error::access_denied;
  if (code == win_error::gen_failure && (mentions(text, ENOMEM) || mentions(text, ENOBUFS)))
    code = win_error::no_system_resources;
  if (code == win_error::access_denied)
    return {code, text +
                      "; capturing needs root or the capture capabilities: sudo setcap "
                      "cap_net_raw,cap_net_admin=eip " +
                      executable};
  return {code, text};
}

namespace {

std::expected<std::unique_ptr<CaptureHandle>, DriverError>
open_live(const std::string& device, const std::string& filter, RingSize ring) {
  const std::string executable = paths().executable_path().string();
  char error[PCAP_ERRBUF_SIZE] = {};
  pcap_t* pcap = pcap_create(device.c_str(), error);
  if (!pcap) return std::unexpected(pcap_open_error(PCAP_ERROR, error, executable));
  pcap_set_snaplen(pcap, ring.snap_length);
  pcap_set_buffer_size(pcap, ring.buffer_bytes);
  pcap_set_timeout(pcap, kBlockTimeoutMs);
  // Nanosecond stamps where the system gives them; libpcap says which it took.
  pcap_set_tstamp_precision(pcap, PCAP_TSTAMP_PRECISION_NANO);
  if (const int status = pcap_activate(pcap); status < 0) {
    std::string text = pcap_statustostr(status);
    if (const char* detail = pcap_geterr(pcap); detail && *detail)
      text += ": " + std::string(detail);
    pcap_close(pcap);
    return std::unexpected(pcap_open_error(status, text, executable));
  }
  auto handle = std::make_unique<PcapHandle>(pcap);
  if (auto filtered = apply_filter(pcap, filter); !filtered)
    return std::unexpected(filtered.error());
  return handle;
}

} // namespace

std::expected<std::unique_ptr<CaptureHandle>, DriverError>
PcapSource::open(const std::string& filter) {
  return open_live(device_, filter, kCaptureRing);
}

std::expected<void, DriverError> PcapSource::probe(const std::string& filter) {
  auto handle = open_live(device_, filter, kProbeRing);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return {};
}

} // namespace qnvx::platform
